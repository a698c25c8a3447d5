// The controller: secret, running configuration, reload, selection, delay
// tests and the dashboard folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { clientConfig, httpNode, startCore, writeConfig } from './support/core.js';
import { startHttpNode, startTarget } from '../peers/peers.js';

let target;
let node;

before(async () => {
  target = await startTarget();
  node = await startHttpNode();
});

after(() => Promise.all([target.close(), node.close()]));

function twoNodes() {
  return [httpNode('A', node), { name: 'V', type: 'vmess', server: '127.0.0.1', port: 1, uuid: 'u' }];
}

describe('secret', () => {
  let core;
  before(async () => { core = await startCore(await clientConfig({ nodes: twoNodes() })); });
  after(() => core.stop());

  const cases = [
    { name: 'no header', secret: null, status: 401 },
    { name: 'a wrong secret', secret: 'nope', status: 401 },
    { name: 'the secret as a query value outside the stream', secret: null, query: '?token=test-secret', status: 401 },
    { name: 'the right secret', secret: 'test-secret', status: 200 },
  ];
  for (const c of cases) {
    test(`${c.name} gives ${c.status}`, async () => {
      for (const route of ['/configs', '/proxies', '/proxies/PROXY']) {
        const res = await core.request('GET', `${route}${c.query ?? ''}`, undefined, { secret: c.secret });
        assert.equal(res.status, c.status, route);
        if (c.status === 401) assert.deepEqual(res.json, { message: 'Unauthorized' });
      }
    });
  }

  test('an empty secret lets everyone in', async () => {
    const open = await startCore(await clientConfig({ secret: '' }));
    try {
      assert.equal((await open.request('GET', '/configs', undefined, { secret: null })).status, 200);
    } finally {
      await open.stop();
    }
  });
});

describe('running configuration and reload', () => {
  let core;
  before(async () => { core = await startCore(await clientConfig({ nodes: twoNodes() })); });
  after(() => core.stop());

  test('GET /configs reports the mode, the mixed port and a tun section even without one', async () => {
    const res = await core.request('GET', '/configs');
    assert.equal(res.status, 200);
    assert.equal(res.json.mode, 'rule');
    assert.equal(res.json['mixed-port'], core.mixedPort);
    assert.deepEqual(res.json.tun, { enable: false, stack: 'gvisor', 'dns-hijack': [], 'auto-route': false, 'auto-detect-interface': false });
  });

  test('a reload puts the new file in force: mode, tun and groups', async () => {
    const doc = {
      ...core.doc,
      mode: 'global',
      tun: { enable: true, stack: 'gvisor', 'dns-hijack': ['any:53'], 'auto-route': true, 'auto-detect-interface': true },
    };
    const file = writeConfig(core.home, doc, 'next.yaml');
    assert.equal((await core.request('PUT', '/configs', { path: file })).status, 204);
    const res = await core.request('GET', '/configs');
    assert.equal(res.json.mode, 'global');
    assert.deepEqual(res.json.tun, { enable: true, stack: 'gvisor', 'dns-hijack': ['any:53'], 'auto-route': true, 'auto-detect-interface': true });
  });

  test('a selection survives a reload that keeps the group and the member', async () => {
    assert.equal((await core.select('PROXY', 'V')).status, 204);
    assert.equal((await core.request('PUT', '/configs', { path: core.file })).status, 204);
    assert.equal((await core.request('GET', '/proxies/PROXY')).json.now, 'V');
  });

  const failures = [
    { name: 'a missing file', body: () => ({ path: path.join(core.home, 'missing.yaml') }), status: 400, message: /no such file/ },
    { name: 'a relative path', body: () => ({ path: 'config.yaml' }), status: 400, message: /not absolute/ },
    { name: 'a body that is not JSON', raw: 'path=/x', status: 400, message: /^Body invalid$/ },
    { name: 'a file with an unknown rule type', file: 'rules:\n- PROCESS-NAME,x,DIRECT\n', status: 400, message: /unsupported rule type PROCESS-NAME/ },
    { name: 'a file whose rule names no proxy', file: 'rules:\n- MATCH,Nowhere\n', status: 400, message: /proxy Nowhere not found/ },
  ];
  for (const c of failures) {
    test(`${c.name} fails the reload with ${c.status} and changes nothing`, async () => {
      const before_ = (await core.request('GET', '/configs')).json;
      let res;
      if (c.raw) {
        const raw = await fetch(`${core.controller}/configs`, { method: 'PUT', headers: { Authorization: 'Bearer test-secret' }, body: c.raw });
        res = { status: raw.status, json: await raw.json() };
      } else {
        const body = c.file ? { path: writeConfig(core.home, `mode: direct\n${c.file}`, 'bad.yaml') } : c.body();
        res = await core.request('PUT', '/configs', body);
      }
      assert.equal(res.status, c.status);
      assert.match(res.json.message, c.message);
      assert.deepEqual((await core.request('GET', '/configs')).json, before_);
    });
  }

  test('a reload to a mixed port already taken fails and keeps the old port', async () => {
    const doc = { ...core.doc, 'mixed-port': node.port };
    const res = await core.request('PUT', '/configs', { path: writeConfig(core.home, doc, 'taken.yaml') });
    assert.equal(res.status, 400);
    assert.match(res.json.message, /EADDRINUSE/);
    assert.equal((await core.request('GET', '/configs')).json['mixed-port'], core.mixedPort);
  });
});

describe('selection', () => {
  let core;
  before(async () => {
    const doc = await clientConfig({ nodes: twoNodes() });
    doc['proxy-groups'].unshift({ name: 'AUTO', type: 'url-test', proxies: ['V', 'A'], url: target.url('/'), interval: 300 });
    doc['proxy-groups'][1].proxies.unshift('AUTO');
    core = await startCore(doc);
  });
  after(() => core.stop());

  test('GLOBAL holds DIRECT, REJECT, every group and every proxy, starting at DIRECT', async () => {
    const res = await core.request('GET', '/proxies/GLOBAL');
    assert.deepEqual({ now: res.json.now, all: res.json.all, type: res.json.type },
      { now: 'DIRECT', all: ['DIRECT', 'REJECT', 'AUTO', 'PROXY', 'A', 'V'], type: 'Selector' });
  });

  test('a group name needing percent-encoding is found', async () => {
    assert.equal((await core.select('GLOBAL', 'PROXY')).status, 204);
    assert.equal((await core.request('GET', '/proxies/GLOBAL')).json.now, 'PROXY');
  });

  const cases = [
    { name: 'an unknown group', group: 'NOPE', body: { name: 'A' }, status: 404, message: 'Resource not found' },
    { name: 'a url-test group', group: 'AUTO', body: { name: 'A' }, status: 400, message: 'Must be a Selector' },
    { name: 'a proxy that is no group', group: 'A', body: { name: 'A' }, status: 400, message: 'Must be a Selector' },
    { name: 'a member the group lacks', group: 'PROXY', body: { name: 'DIRECT' }, status: 400, message: 'Selector update error: proxy not exist' },
    { name: 'a body without name', group: 'PROXY', body: { other: 'A' }, status: 400, message: 'Body invalid' },
  ];
  for (const c of cases) {
    test(`selecting in ${c.name} fails with ${c.status}`, async () => {
      const before_ = (await core.request('GET', '/proxies/PROXY')).json.now;
      const res = await core.request('PUT', `/proxies/${encodeURIComponent(c.group)}`, c.body);
      assert.deepEqual([res.status, res.json], [c.status, { message: c.message }]);
      assert.equal((await core.request('GET', '/proxies/PROXY')).json.now, before_);
    });
  }

  test('the url-test group picks the member that answers', async () => {
    let now;
    for (let attempt = 0; attempt < 50 && now !== 'A'; attempt += 1) {
      now = (await core.request('GET', '/proxies/AUTO')).json.now;
      if (now !== 'A') await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.equal(now, 'A');
  });
});

describe('delay test', () => {
  let core;
  before(async () => { core = await startCore(await clientConfig({ nodes: twoNodes() })); });
  after(() => core.stop());

  const delay = (name, query) => core.request('GET', `/proxies/${encodeURIComponent(name)}/delay?${new URLSearchParams(query)}`);

  for (const timeout of [2000, 99999999999]) {
    test(`a delay is measured through the upstream node (timeout ${timeout})`, async () => {
      const tunnels = node.tunnels;
      const requests = target.requests;
      const res = await delay('A', { timeout, url: target.url('/') });
      assert.equal(res.status, 200);
      assert.ok(Number.isInteger(res.json.delay) && res.json.delay > 0, res.text);
      assert.deepEqual([node.tunnels - tunnels, target.requests - requests], [1, 1]);
    });
  }

  const cases = [
    { name: 'an unknown proxy', proxy: 'NOPE', query: () => ({ timeout: 2000, url: target.url('/') }), status: 404, body: { message: 'Resource not found' } },
    { name: 'a node type that carries nothing', proxy: 'V', query: () => ({ timeout: 2000, url: target.url('/') }), status: 503, body: { message: 'An error occurred in the delay test' } },
    { name: 'a target that never answers', proxy: 'A', query: () => ({ timeout: 300, url: target.url('/hang') }), status: 408, body: { message: 'Timeout' } },
    { name: 'a missing timeout', proxy: 'A', query: () => ({ url: target.url('/') }), status: 400, body: { message: 'Body invalid' } },
    { name: 'a missing url', proxy: 'A', query: () => ({ timeout: 2000 }), status: 400, body: { message: 'Body invalid' } },
  ];
  for (const c of cases) {
    test(`${c.name} gives ${c.status}`, async () => {
      const res = await delay(c.proxy, c.query());
      assert.deepEqual([res.status, res.json], [c.status, c.body]);
    });
  }

  test('a proxy name sent as raw UTF-8 in the path is found', async () => {
    const named = await startCore(await clientConfig({ nodes: [httpNode('日本-01', node)] }));
    try {
      const query = new URLSearchParams({ timeout: 2000, url: target.url('/') });
      const request = Buffer.from(`GET /proxies/日本-01/delay?${query} HTTP/1.1\r\nHost: x\r\n` +
        `Authorization: Bearer ${named.doc.secret}\r\nConnection: close\r\n\r\n`);
      const [host, port] = named.doc['external-controller'].split(':');
      const answer = await new Promise((resolve, reject) => {
        let text = '';
        const socket = net.connect(Number(port), host, () => socket.write(request));
        socket.on('data', (chunk) => { text += chunk; });
        socket.on('end', () => resolve(text));
        socket.on('error', reject);
      });
      assert.match(answer, /^HTTP\/1\.1 200 /);
      assert.match(answer, /\{"delay":\d+\}$/);
    } finally {
      await named.stop();
    }
  });

  test('a group is measured through its current member', async () => {
    assert.equal((await core.select('PROXY', 'V')).status, 204);
    assert.equal((await delay('PROXY', { timeout: 2000, url: target.url('/') })).status, 503);
    assert.equal((await core.select('PROXY', 'A')).status, 204);
    assert.equal((await delay('PROXY', { timeout: 2000, url: target.url('/') })).status, 200);
  });
});

describe('dashboard folder', () => {
  let core;
  before(async () => {
    core = await startCore(await clientConfig({ extra: { 'external-ui': 'ui' } }));
    fs.mkdirSync(path.join(core.home, 'ui'));
    fs.writeFileSync(path.join(core.home, 'ui', 'index.html'), '<p>dash</p>');
  });
  after(() => core.stop());

  const cases = [
    { path: '/ui/', status: 200, body: '<p>dash</p>' },
    { path: '/ui/index.html', status: 200, body: '<p>dash</p>' },
    { path: '/ui/missing.js', status: 404 },
    { path: '/ui/..%2fconfig.yaml', status: 404 },
    { path: '/ui/%2e%2e%2fconfig.yaml', status: 404 },
  ];
  for (const c of cases) {
    test(`${c.path} gives ${c.status} without a secret`, async () => {
      const res = await core.request('GET', c.path, undefined, { secret: null });
      assert.equal(res.status, c.status);
      if (c.body) assert.equal(res.text, c.body);
      else assert.doesNotMatch(res.text, /secret/);
    });
  }
});

describe('controller fault switches', () => {
  test('STANDIN_FAIL_RELOADS and STANDIN_FAIL_SELECTS fail the next N calls with 500, then work', async () => {
    const core = await startCore(await clientConfig({ nodes: twoNodes() }), { env: { STANDIN_FAIL_RELOADS: '2', STANDIN_FAIL_SELECTS: '1' } });
    try {
      const reloads = [];
      for (let i = 0; i < 3; i += 1) reloads.push((await core.request('PUT', '/configs', { path: core.file })).status);
      assert.deepEqual(reloads, [500, 500, 204]);
      const selects = [];
      for (let i = 0; i < 2; i += 1) selects.push((await core.select('PROXY', 'V')).status);
      assert.deepEqual(selects, [500, 204]);
    } finally {
      await core.stop();
    }
  });

  test('STANDIN_DELAY_SLOW_MS holds every delay answer back', async () => {
    const core = await startCore(await clientConfig({ nodes: twoNodes() }), { env: { STANDIN_DELAY_SLOW_MS: '1500' } });
    try {
      const started = Date.now();
      const res = await core.request('GET', `/proxies/A/delay?${new URLSearchParams({ timeout: 2000, url: target.url('/') })}`);
      assert.equal(res.status, 200);
      assert.ok(Date.now() - started >= 1500);
      assert.ok(res.json.delay < 1500, 'the measured delay itself is not padded');
    } finally {
      await core.stop();
    }
  });
});
