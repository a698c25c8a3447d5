// Debian's microsocks and tinyproxy as upstream nodes, with credentials:
// the core must speak their protocols, not only our own test peers'.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { clientConfig, curl, startCore, tempHome } from './support/core.js';
import { freePort, startTarget } from '../peers/peers.js';

const available = (program) => ['/usr/bin', '/usr/sbin', '/bin'].some((dir) => fs.existsSync(path.join(dir, program)));
const skip = !available('microsocks') || !available('tinyproxy') ? 'microsocks or tinyproxy is not installed' : false;

let target;
let home;
const children = [];

async function listening(port) {
  for (let attempt = 0; attempt < 100; attempt += 1) {
    const open = await new Promise((resolve) => {
      const probe = net.connect(port, '127.0.0.1');
      probe.once('connect', () => { probe.destroy(); resolve(true); });
      probe.once('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`nothing listens on ${port}`);
}

function run(program, args) {
  const child = spawn(program, args, { stdio: 'ignore' });
  children.push(child);
  return child;
}

let socksPort;
let httpPort;

before(async () => {
  if (skip) return;
  target = await startTarget();
  home = tempHome();
  socksPort = await freePort();
  run('microsocks', ['-i', '127.0.0.1', '-p', String(socksPort), '-u', 'sock', '-P', 'pass 1']);
  httpPort = await freePort();
  // Without ConnectPort lines tinyproxy tunnels to any port.
  const conf = path.join(home, 'tinyproxy.conf');
  fs.writeFileSync(conf, `Port ${httpPort}\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nBasicAuth web 2024\n` +
    `LogLevel Critical\nPidFile "${home}/tinyproxy.pid"\n`);
  run('tinyproxy', ['-d', '-c', conf]);
  await Promise.all([listening(socksPort), listening(httpPort)]);
});

after(async () => {
  for (const child of children) child.kill('SIGTERM');
  await target?.close();
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

const cases = [
  { name: 'microsocks with a password holding a space', node: () => ({ name: 'M', type: 'socks5', server: '127.0.0.1', port: socksPort, username: 'sock', password: 'pass 1' }), ok: true },
  { name: 'tinyproxy with a password of digits', node: () => ({ name: 'T', type: 'http', server: '127.0.0.1', port: httpPort, username: 'web', password: '2024' }), ok: true },
  { name: 'microsocks with a wrong password', node: () => ({ name: 'M', type: 'socks5', server: '127.0.0.1', port: socksPort, username: 'sock', password: 'nope' }), ok: false },
  { name: 'tinyproxy without credentials', node: () => ({ name: 'T', type: 'http', server: '127.0.0.1', port: httpPort }), ok: false },
];

for (const c of cases) {
  test(`${c.name}: ${c.ok ? 'reaches' : 'does not reach'} the target`, { skip }, async () => {
    const core = await startCore(await clientConfig({ nodes: [c.node()] }));
    try {
      for (const via of ['http', 'socks']) {
        const start = target.requests;
        const result = await curl(core, target.url('/'), via);
        assert.equal(target.requests - start, c.ok ? 1 : 0, via);
        if (c.ok) assert.equal(result.status, 204, via);
      }
      const delay = await core.request('GET', `/proxies/${c.node().name}/delay?${new URLSearchParams({ timeout: 2000, url: target.url('/') })}`);
      assert.equal(delay.status, c.ok ? 200 : 503);
    } finally {
      await core.stop();
    }
  });
}
