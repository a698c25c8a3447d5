// Address forms the dialers and the configuration check rely on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isLanAddress, splitHostPort } from '../src/addr.js';
import { ipv6Bytes } from '../src/outbound.js';

test('IPv6 literals become the 16 bytes a SOCKS5 request carries', () => {
  const cases = [
    ['::1', '00000000000000000000000000000001'],
    ['::', '00000000000000000000000000000000'],
    ['fe80::1:2', 'fe800000000000000000000000010002'],
    ['2001:db8::', '20010db8000000000000000000000000'],
    ['2001:db8:0:0:1:0:0:1', '20010db8000000000001000000000001'],
    ['::ffff:192.0.2.1', '00000000000000000000ffffc0000201'],
  ];
  for (const [text, hex] of cases) assert.equal(ipv6Bytes(text).toString('hex'), hex, text);
});

test('host and port split, with brackets around IPv6 and nothing else accepted', () => {
  const cases = [
    ['127.0.0.1:9090', { host: '127.0.0.1', port: 9090 }],
    ['[::1]:53', { host: '::1', port: 53 }],
    [':9090', { host: '', port: 9090 }],
    ['any:53', { host: 'any', port: 53 }],
    ['127.0.0.1', null],
    ['::1:53', null],
    ['host:65536', null],
    ['host:', null],
  ];
  for (const [text, expected] of cases) assert.deepEqual(splitHostPort(text), expected, text);
});

test('LAN covers loopback and private ranges only', () => {
  const cases = [['127.0.0.1', true], ['10.1.2.3', true], ['192.168.0.1', true], ['::1', true], ['fd00::1', true],
    ['8.8.8.8', false], ['172.32.0.1', false], ['2001:db8::1', false]];
  for (const [ip, lan] of cases) assert.equal(isLanAddress(ip), lan, ip);
});
