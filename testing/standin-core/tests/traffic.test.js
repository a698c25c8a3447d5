// The traffic stream: one frame a second with the byte rate of the mixed
// port, the secret as a query value, and the stream's fault switches.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { clientConfig, curl, startCore } from './support/core.js';
import { startTarget } from '../peers/peers.js';

let target;
before(async () => { target = await startTarget(); });
after(() => target.close());

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Collects the stream's messages until it ends, `frames` arrived, `until`
// resolved, or `ms` passed.
function watch(core, { token = core.doc.secret, ms = 15000, frames = Infinity, until } = {}) {
  return new Promise((resolve) => {
    const started = Date.now();
    const seen = { frames: [], times: [], status: null, close: null, error: null };
    const ws = new WebSocket(`ws://${core.doc['external-controller']}/traffic?token=${encodeURIComponent(token)}`);
    const timer = setTimeout(() => ws.terminate(), ms);
    until?.then(() => ws.terminate());
    ws.on('unexpected-response', (req, res) => {
      seen.status = res.statusCode;
      clearTimeout(timer);
      resolve(seen);
    });
    ws.on('message', (data, binary) => {
      seen.frames.push(binary ? null : data.toString());
      seen.times.push(Date.now() - started);
      if (seen.frames.length >= frames) ws.terminate();
    });
    ws.on('error', (error) => { seen.error = error.message; });
    ws.on('close', (code) => {
      clearTimeout(timer);
      seen.close = code;
      resolve(seen);
    });
  });
}

describe('traffic stream', () => {
  let core;
  before(async () => { core = await startCore(await clientConfig({ mode: 'direct' })); });
  after(() => core.stop());

  test('a text frame {"up","down"} arrives every second', async () => {
    const seen = await watch(core, { frames: 4 });
    assert.equal(seen.frames.length, 4);
    for (const frame of seen.frames) {
      const value = JSON.parse(frame);
      assert.deepEqual(Object.keys(value), ['up', 'down']);
    }
    const gaps = seen.times.slice(1).map((time, i) => time - seen.times[i]);
    for (const gap of gaps) assert.ok(gap > 600 && gap < 1600, `gap ${gap} ms`);
  });

  test('the rate is not zero while bytes flow through the mixed port, and zero after', async () => {
    let finished;
    const watching = watch(core, { until: new Promise((resolve) => { finished = resolve; }) });
    const result = await curl(core, target.url('/bytes?size=300000&ms=2000'), 'http');
    await sleep(2500);
    finished();
    assert.equal(result.status, 200);
    const rates = (await watching).frames.map((frame) => JSON.parse(frame));
    const busy = rates.filter((rate) => rate.down > 0);
    assert.ok(busy.length >= 2, JSON.stringify(rates));
    assert.ok(busy.reduce((sum, rate) => sum + rate.down, 0) >= 300000, JSON.stringify(rates));
    assert.ok(rates.some((rate) => rate.up > 0), JSON.stringify(rates));
    assert.deepEqual(rates[rates.length - 1], { up: 0, down: 0 });
  });

  test('a wrong token is refused with 401 before the upgrade', async () => {
    const seen = await watch(core, { token: 'wrong' });
    assert.deepEqual([seen.status, seen.frames], [401, []]);
  });
});

describe('stream fault switches', () => {
  const cases = [
    { name: 'STANDIN_TRAFFIC_REFUSE refuses the next N streams', env: { STANDIN_TRAFFIC_REFUSE: '1' },
      expect: [{ status: 503, frames: 0 }, { status: null, frames: 2, take: 2 }] },
    { name: 'STANDIN_TRAFFIC_CLOSE_AFTER closes with a close handshake', env: { STANDIN_TRAFFIC_CLOSE_AFTER: '1' },
      expect: [{ close: 1000, frames: 1 }] },
    { name: 'STANDIN_TRAFFIC_RESET_AFTER drops the connection without one', env: { STANDIN_TRAFFIC_RESET_AFTER: '1' },
      expect: [{ close: 1006, frames: 1 }] },
    { name: 'STANDIN_TRAFFIC_BAD_FRAME sends a frame that is not JSON', env: { STANDIN_TRAFFIC_BAD_FRAME: '2' },
      expect: [{ frames: 2, take: 2, bad: 1 }] },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const core = await startCore(await clientConfig({ mode: 'direct' }), { env: c.env });
      try {
        for (const expected of c.expect) {
          const seen = await watch(core, { frames: expected.take ?? Infinity });
          if ('status' in expected) assert.equal(seen.status, expected.status);
          if ('close' in expected) assert.equal(seen.close, expected.close);
          assert.equal(seen.frames.length, expected.frames);
          if ('bad' in expected) {
            assert.throws(() => JSON.parse(seen.frames[expected.bad]));
            assert.doesNotThrow(() => JSON.parse(seen.frames[0]));
          }
        }
      } finally {
        await core.stop();
      }
    });
  }
});
