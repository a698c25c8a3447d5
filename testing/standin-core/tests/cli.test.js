// The command line: `-t` checks a file (one line, exit 0 or 1, no port),
// a run serves until SIGTERM or SIGINT, a bad file at start exits 1.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { spawn } from 'node:child_process';
import { ENTRY, clientConfig, runCore, startCore, tempHome, writeConfig } from './support/core.js';

let home;
before(() => { home = tempHome(); });
after(() => fs.rmSync(home, { recursive: true, force: true }));

const check = (text, env) => {
  const file = writeConfig(home, text, 'check.yaml');
  return runCore(['-t', '-d', home, '-f', file], { env }).then((result) => ({ ...result, file }));
};

// What the client writes for its extra core: no line feed after the last rule.
const EXTRA = 'mixed-port: 17891\nmode: rule\nexternal-controller: 127.0.0.1:19091\nsecret: s3cret\n' +
  'dns:\n  enable: true\n  use-hosts: false\n  nameserver:\n  - 114.114.114.114\nrules:\n- MATCH,DIRECT';

const NODE = 'proxies:\n- {name: A, type: http, server: 127.0.0.1, port: 3128}\n';

describe('-t', () => {
  const passing = [
    { name: 'the extra core file as the client writes it', text: EXTRA },
    { name: 'an empty file', text: '' },
    { name: 'YAML 1.1 flags (on, yes) in tun and a proxy', text: `${NODE.replace('port: 3128', 'port: 3128, udp: yes')}tun:\n  enable: on\n  stack: gVisor\n` },
    { name: 'a node of a type that carries nothing here', text: 'proxies:\n- {name: V, type: vmess, server: h, port: 443, uuid: u}\nrules:\n- MATCH,V\n' },
    { name: 'every rule type', text: `${NODE}rules:\n- DOMAIN,a.example,A\n- DOMAIN-SUFFIX,example,DIRECT\n- DOMAIN-KEYWORD,ads,REJECT\n` +
      '- IP-CIDR,10.0.0.0/8,DIRECT,no-resolve\n- IP-CIDR6,fd00::/8,DIRECT\n- GEOIP,CN,DIRECT\n- MATCH,A\n' },
  ];
  for (const c of passing) {
    test(`passes ${c.name}: one line, exit 0`, async () => {
      const result = await check(c.text);
      assert.deepEqual([result.code, result.stdout], [0, `configuration file ${result.file} test is successful\n`]);
    });
  }

  const failing = [
    { name: 'YAML that does not parse', text: 'mode: [rule\n', reason: /^yaml: / },
    { name: 'a key given twice', text: 'mode: rule\nmode: global\n', reason: /^yaml: .*[Uu]nique/ },
    { name: 'two documents', text: 'mode: rule\n---\nmode: global\n', reason: /^yaml: .*multiple documents/ },
    { name: 'a top level that is a list', text: '- a\n', reason: /configuration must be a mapping/ },
    { name: 'an unknown mode', text: 'mode: fast\n', reason: /mode: unknown mode fast/ },
    { name: 'a mixed port out of range', text: 'mixed-port: 70000\n', reason: /mixed-port: must be an integer from 0 to 65535/ },
    { name: 'a secret that is a mapping', text: 'secret: {a: 1}\n', reason: /secret: must be a text/ },
    { name: 'a controller address without port', text: 'external-controller: 127.0.0.1\n', reason: /external-controller: 127.0.0.1 is not host:port/ },
    { name: 'a proxy without port', text: 'proxies:\n- {name: A, type: http, server: h}\n', reason: /proxy A: port must be/ },
    { name: 'two proxies of one name', text: `${NODE}- {name: A, type: socks5, server: h, port: 1}\n`, reason: /proxy A: duplicate name/ },
    { name: 'a proxy named DIRECT', text: 'proxies:\n- {name: DIRECT, type: http, server: h, port: 1}\n', reason: /proxy DIRECT: the name is reserved/ },
    { name: 'a group type this core lacks', text: `${NODE}proxy-groups:\n- {name: G, type: load-balance, proxies: [A]}\n`, reason: /unsupported group type load-balance/ },
    { name: 'a group member that does not exist', text: `${NODE}proxy-groups:\n- {name: G, type: select, proxies: [A, B]}\n`, reason: /proxy group G: proxy B not found/ },
    { name: 'groups that name each other', text: `${NODE}proxy-groups:\n- {name: G, type: select, proxies: [H]}\n- {name: H, type: select, proxies: [G]}\n`, reason: /loop detected/ },
    { name: 'a url-test group without url', text: `${NODE}proxy-groups:\n- {name: G, type: url-test, proxies: [A]}\n`, reason: /url-test needs a url/ },
    { name: 'an unknown rule type', text: 'rules:\n- PROCESS-NAME,curl,DIRECT\n', reason: /rules\[0\] \[PROCESS-NAME,curl,DIRECT\]: unsupported rule type PROCESS-NAME/ },
    { name: 'an unknown rule target', text: 'rules:\n- DOMAIN,a.example,PROXY\n', reason: /rules\[0\] \[DOMAIN,a.example,PROXY\]: proxy PROXY not found/ },
    { name: 'a rule without target', text: 'rules:\n- DOMAIN,a.example\n', reason: /expected DOMAIN,payload,target/ },
    { name: 'an IP-CIDR that is no network', text: 'rules:\n- IP-CIDR,10.0.0.300/8,DIRECT\n', reason: /10.0.0.300\/8 is not an IP network/ },
    { name: 'no-resolve on a domain rule', text: 'rules:\n- DOMAIN,a.example,DIRECT,no-resolve\n', reason: /unsupported rule option no-resolve/ },
    { name: 'a tun stack this core does not know', text: 'tun:\n  enable: true\n  stack: kernel\n', reason: /tun.stack: unknown stack kernel/ },
    { name: 'a tun flag that is text', text: 'tun:\n  enable: maybe\n', reason: /tun.enable: must be true or false/ },
    { name: 'an unknown DNS enhanced mode', text: 'dns:\n  enable: true\n  nameserver: [8.8.8.8]\n  enhanced-mode: fake\n', reason: /dns.enhanced-mode: unknown mode fake/ },
    { name: 'enabled DNS without nameservers', text: 'dns:\n  enable: true\n  nameserver: []\n', reason: /dns.nameserver: cannot be empty/ },
    { name: 'a nameserver that is no address', text: 'dns:\n  enable: true\n  nameserver: [dns.example]\n', reason: /dns.nameserver: dns.example is not an IP address/ },
    { name: 'a fake-ip range that is no network', text: 'dns:\n  fake-ip-range: 198.18.0.1\n', reason: /dns.fake-ip-range: 198.18.0.1 is not an IPv4 network/ },
  ];
  for (const c of failing) {
    test(`fails ${c.name}: the reason on standard output, exit 1`, async () => {
      const result = await check(c.text);
      assert.equal(result.code, 1);
      const prefix = `configuration file ${result.file} test failed: `;
      assert.ok(result.stdout.startsWith(prefix), result.stdout);
      assert.match(result.stdout.slice(prefix.length).trimEnd(), c.reason);
    });
  }

  test('fails a missing file', async () => {
    const result = await runCore(['-t', '-d', home, '-f', `${home}/none.yaml`]);
    assert.equal(result.code, 1);
    assert.match(result.stdout, /test failed: cannot read .*none.yaml: no such file/);
  });

  test('binds no port: it passes while both ports of the file are taken', async () => {
    const held = net.createServer();
    await new Promise((resolve) => held.listen(0, '127.0.0.1', resolve));
    const { port } = held.address();
    try {
      const result = await check(`mixed-port: ${port}\nexternal-controller: 127.0.0.1:${port}\n`);
      assert.equal(result.code, 0, result.stdout);
    } finally {
      held.close();
    }
  });

  const switches = [
    { name: 'STANDIN_TEST_FAIL prints its text and fails', env: { STANDIN_TEST_FAIL: 'rejected by switch' }, code: 1, stdout: 'rejected by switch\n' },
    { name: 'an empty STANDIN_TEST_FAIL fails without a word', env: { STANDIN_TEST_FAIL: '' }, code: 1, stdout: '' },
    { name: 'STANDIN_FAULT_ONLY keeps switches off for other files', env: { STANDIN_TEST_FAIL: 'x', STANDIN_FAULT_ONLY: 'extra' }, code: 0 },
  ];
  for (const c of switches) {
    test(c.name, async () => {
      const result = await check(EXTRA, c.env);
      assert.equal(result.code, c.code);
      if (c.stdout !== undefined) assert.equal(result.stdout, c.stdout);
    });
  }

  test('STANDIN_TEST_HANG keeps it running until it is ended', async () => {
    const file = writeConfig(home, EXTRA, 'hang.yaml');
    const child = spawn(process.execPath, [ENTRY, '-t', '-d', home, '-f', file], { env: { ...process.env, STANDIN_TEST_HANG: '1' } });
    const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    let stdout = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    const named = () => { try { return fs.readFileSync(`/proc/${child.pid}/comm`, 'utf8').trim() === 'core'; } catch { return false; } };
    for (let i = 0; i < 400 && !named(); i += 1) await new Promise((resolve) => setTimeout(resolve, 50));
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(child.exitCode, null, 'still checking');
    child.kill('SIGTERM');
    assert.deepEqual(await exited, { code: 0, signal: null });
    assert.equal(stdout, '');
  });
});

describe('run', () => {
  test('a bad file at start exits 1 with the reason', async () => {
    const result = await runCore(['-d', home, '-f', writeConfig(home, 'rules:\n- NOPE,x,DIRECT\n', 'bad.yaml')]);
    assert.equal(result.code, 1);
    assert.match(result.stdout + result.stderr, /unsupported rule type NOPE/);
  });

  test('a mixed port that is taken exits 1', async () => {
    const held = net.createServer();
    await new Promise((resolve) => held.listen(0, '127.0.0.1', resolve));
    try {
      const result = await runCore(['-d', home, '-f', writeConfig(home, `mixed-port: ${held.address().port}\n`, 'taken.yaml')]);
      assert.equal(result.code, 1);
      assert.match(result.stdout + result.stderr, /EADDRINUSE/);
    } finally {
      held.close();
    }
  });

  for (const signal of ['SIGTERM', 'SIGINT']) {
    test(`${signal} closes everything and exits 0`, async () => {
      const core = await startCore(await clientConfig());
      const { mixedPort } = core;
      core.child.kill(signal);
      assert.deepEqual(await core.exited, { code: 0, signal: null });
      await core.stop();
      const probe = net.connect(mixedPort, '127.0.0.1');
      const outcome = await new Promise((resolve) => {
        probe.once('connect', () => resolve('open'));
        probe.once('error', (error) => resolve(error.code));
      });
      probe.destroy();
      assert.equal(outcome, 'ECONNREFUSED');
    });
  }

  test('logs in both line forms on standard output, warnings on standard error, as process "core"', async () => {
    const doc = await clientConfig({ extra: { tun: { enable: true, stack: 'gvisor', 'auto-route': true, 'auto-detect-interface': true } } });
    const core = await startCore(doc);
    const comm = fs.readFileSync(`/proc/${core.child.pid}/comm`, 'utf8').trim();
    await core.request('GET', '/proxies/DIRECT/delay?timeout=500&url=http://127.0.0.1:1/');
    await core.stop();
    assert.equal(comm, 'core');
    assert.match(core.stdout, /^time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d" level=info msg="/m);
    assert.match(core.stdout, /^\d\d:\d\d:\d\d ERR \[Delay\] DIRECT/m);
    assert.match(core.stderr, /^time="[^"]{25}" level=warning msg="tun accepted/m);
  });

  test('STANDIN_EXIT_AFTER_MS ends the core by itself', async () => {
    const core = await startCore(await clientConfig(), { env: { STANDIN_EXIT_AFTER_MS: '1000', STANDIN_EXIT_CODE: '3' } });
    assert.deepEqual(await core.exited, { code: 3, signal: null });
    await core.stop();
  });
});
