import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { describe, it } from 'node:test';

const BIN = new URL('../bin/fake-service.js', import.meta.url).pathname;

function run(args) {
  const child = spawn(process.execPath, [BIN, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  return { child, out: () => stdout, err: () => stderr };
}

describe('command line', () => {
  it('announces its addresses, serves, and stops on SIGTERM', async () => {
    const { child, out } = run(['--port', '0']);
    const deadline = Date.now() + 5000;
    while (!out().includes('\n') && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    const ready = JSON.parse(out().split('\n')[0]);
    assert.match(ready.url, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.equal(ready.control, `${ready.url}/_control`);
    assert.equal((await (await fetch(ready.control)).json()).url, ready.url);
    child.kill('SIGTERM');
    const [code] = await once(child, 'exit');
    assert.equal(code, 0);
  });

  const refusals = [
    { args: ['--host', '0.0.0.0'], text: 'fake-service: the fake service listens on loopback only, not on 0.0.0.0\n', code: 1 },
    { args: ['--port', 'x'], text: 'fake-service: --port must be a port number\n', code: 2 },
    { args: ['--nodes', '2'], text: 'fake-service: --nodes must be a whole number of at least 3\n', code: 2 },
  ];
  for (const r of refusals) {
    it(`refuses ${r.args.join(' ')}`, async () => {
      const { child, err } = run(r.args);
      const [code] = await once(child, 'exit');
      assert.equal(code, r.code);
      assert.equal(err(), r.text);
    });
  }
});
