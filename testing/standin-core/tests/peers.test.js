// The peers command other suites start: ports on one line, counts on request.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { clientConfig, curl, startCore } from './support/core.js';

const PEERS = fileURLToPath(new URL('../bin/peers', import.meta.url));

test('peers prints its ports and counts what passes its nodes', async () => {
  const child = spawn(process.execPath, [PEERS, '--user', 'u', '--password', 'p w']);
  try {
    const line = await new Promise((resolve) => child.stdout.once('data', (chunk) => resolve(chunk.toString())));
    const ports = JSON.parse(line);
    const nodes = [
      { name: 'H', type: 'http', server: '127.0.0.1', port: ports.http, username: 'u', password: 'p w' },
      { name: 'S', type: 'socks5', server: '127.0.0.1', port: ports.socks, username: 'u', password: 'p w' },
    ];
    const core = await startCore(await clientConfig({ nodes }));
    try {
      const results = [];
      for (const name of ['H', 'S']) {
        await core.select('PROXY', name);
        results.push((await curl(core, `http://127.0.0.1:${ports.target}/`, 'socks')).status);
      }
      assert.deepEqual(results, [204, 204]);
    } finally {
      await core.stop();
    }
    const counts = await (await fetch(`http://127.0.0.1:${ports.target}/counts`)).json();
    assert.deepEqual(counts, { requests: 2, http: 1, socks: 1 });
  } finally {
    child.kill('SIGTERM');
    assert.equal(await new Promise((resolve) => child.once('exit', resolve)), 0);
  }
});
