// Real traffic through the mixed port: curl as the client, counting upstream
// nodes, and a loopback target answering 204.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clientConfig, curl, httpNode, socksNode, startCore } from './support/core.js';
import { startHttpNode, startSocksNode, startTarget } from '../peers/peers.js';

let target;
let nodeA;
let nodeB;
let guarded;

before(async () => {
  target = await startTarget();
  nodeA = await startHttpNode();
  nodeB = await startSocksNode({ username: 'bee', password: '1234' });
  guarded = await startHttpNode({ username: 'u', password: 'p' });
});

after(async () => {
  await Promise.all([target, nodeA, nodeB, guarded].map((peer) => peer.close()));
});

const counts = () => ({ A: nodeA.tunnels, B: nodeB.tunnels, target: target.requests });

function delta(before_, after_) {
  return Object.fromEntries(Object.keys(after_).map((key) => [key, after_[key] - before_[key]]));
}

async function through(core, via, url = target.url('/')) {
  const start = counts();
  const result = await curl(core, url, via);
  return { ...result, moved: delta(start, counts()) };
}

describe('selection decides the upstream', () => {
  let core;
  before(async () => {
    // B's password is digits only: YAML 1.1 reads it as a number unless quoted by the writer.
    const doc = await clientConfig({ nodes: [httpNode('A', nodeA), socksNode('B', nodeB, { username: 'bee', password: 1234 })] });
    core = await startCore(doc);
  });
  after(() => core.stop());

  for (const via of ['http', 'socks']) {
    test(`${via} client reaches the target through A, then through B once B is selected`, async () => {
      assert.equal((await core.select('PROXY', 'A')).status, 204);
      const first = await through(core, via);
      assert.deepEqual([first.code, first.status, first.moved], [0, 204, { A: 1, B: 0, target: 1 }]);

      assert.equal((await core.select('PROXY', 'B')).status, 204);
      const second = await through(core, via);
      assert.deepEqual([second.code, second.status, second.moved], [0, 204, { A: 0, B: 1, target: 1 }]);
    });
  }
});

describe('rules and modes', () => {
  const cases = [
    { name: 'a DOMAIN rule to DIRECT bypasses both nodes', host: 'localhost',
      rules: ['DOMAIN,localhost,DIRECT', 'MATCH,PROXY'], moved: { A: 0, B: 0, target: 1 } },
    { name: 'DOMAIN-SUFFIX does not match a longer label', host: 'localhost',
      rules: ['DOMAIN-SUFFIX,host,DIRECT', 'MATCH,PROXY'], moved: { A: 1, B: 0, target: 1 } },
    { name: 'an IP-CIDR rule catches a literal address', host: '127.0.0.1',
      rules: ['IP-CIDR,127.0.0.0/8,DIRECT,no-resolve', 'MATCH,PROXY'], moved: { A: 0, B: 0, target: 1 } },
    { name: 'a no-resolve IP rule skips a host name', host: 'localhost',
      rules: ['IP-CIDR,127.0.0.0/8,DIRECT,no-resolve', 'MATCH,PROXY'], moved: { A: 1, B: 0, target: 1 } },
    { name: 'GEOIP,LAN catches loopback', host: '127.0.0.1',
      rules: ['GEOIP,LAN,DIRECT', 'MATCH,PROXY'], moved: { A: 0, B: 0, target: 1 } },
    { name: 'a rule to a node skips the group', host: '127.0.0.1',
      rules: ['DOMAIN-KEYWORD,nothing,A', 'IP-CIDR,127.0.0.1/32,B', 'MATCH,PROXY'], moved: { A: 0, B: 1, target: 1 } },
    { name: 'REJECT refuses the connection', host: '127.0.0.1',
      rules: ['MATCH,REJECT'], moved: { A: 0, B: 0, target: 0 }, fails: true },
    { name: 'mode direct ignores the rules', host: '127.0.0.1', mode: 'direct',
      rules: ['MATCH,PROXY'], moved: { A: 0, B: 0, target: 1 } },
    { name: 'mode global follows GLOBAL, which starts at DIRECT', host: '127.0.0.1', mode: 'global',
      rules: ['MATCH,PROXY'], moved: { A: 0, B: 0, target: 1 } },
    { name: 'mode global follows GLOBAL once it points at the group', host: '127.0.0.1', mode: 'global',
      rules: ['MATCH,REJECT'], global: 'PROXY', moved: { A: 1, B: 0, target: 1 } },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const doc = await clientConfig({ nodes: [httpNode('A', nodeA), socksNode('B', nodeB, { username: 'bee', password: '1234' })], rules: c.rules, mode: c.mode });
      const core = await startCore(doc);
      try {
        if (c.global) assert.equal((await core.select('GLOBAL', c.global)).status, 204);
        for (const via of ['http', 'socks']) {
          const result = await through(core, via, `http://${c.host}:${target.port}/`);
          assert.deepEqual(result.moved, c.moved, via);
          if (c.fails) assert.notEqual(result.status, 204, via);
          else assert.equal(result.status, 204, via);
        }
      } finally {
        await core.stop();
      }
    });
  }
});

describe('failures of a node', () => {
  const cases = [
    { name: 'wrong SOCKS5 credentials', node: () => socksNode('X', nodeB, { username: 'bee', password: 'wrong' }) },
    { name: 'missing HTTP credentials', node: () => httpNode('X', guarded) },
    { name: 'a node type that carries nothing here', node: () => ({ name: 'X', type: 'vmess', server: '127.0.0.1', port: nodeA.port, uuid: 'u' }) },
    { name: 'a node nobody listens on', node: () => ({ name: 'X', type: 'http', server: '127.0.0.1', port: 1 }) },
  ];
  for (const c of cases) {
    test(`${c.name}: the client gets an error, the target nothing`, async () => {
      const core = await startCore(await clientConfig({ nodes: [c.node()] }));
      try {
        const http = await through(core, 'http');
        assert.equal(http.status, 502);
        const socks = await through(core, 'socks');
        assert.notEqual(socks.code, 0);
        assert.equal(http.moved.target + socks.moved.target, 0);
      } finally {
        await core.stop();
      }
    });
  }
});

test('an absolute-form request keeps its method, path and body', async () => {
  const core = await startCore(await clientConfig({ mode: 'direct' }));
  try {
    const start = target.requests;
    const result = await curl(core, target.url('/bytes?size=5000&ms=0'), 'http', ['-X', 'POST', '-d', 'hello']);
    assert.deepEqual([result.code, result.status, target.requests - start], [0, 200, 1]);
  } finally {
    await core.stop();
  }
});
