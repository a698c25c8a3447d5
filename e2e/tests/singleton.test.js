'use strict';
// A foreign program on the single-instance port that answers something else does not stop the client.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { App, makeHome, waitFor, waitForSingletonPort } = require('../lib/app');

test('a foreign holder of the port lets start-up go on', async () => {
  const probes = [];
  const holder = http.createServer((req, res) => {
    probes.push(`${req.method} ${req.url}`);
    res.end('OK');
  });
  await waitForSingletonPort();
  await new Promise((resolve, reject) => {
    holder.once('error', reject);
    holder.listen(12345, '127.0.0.1', resolve);
  });
  const home = makeHome();
  let app;
  try {
    app = await new App(home.home, { portHeld: true }).start();
    assert.deepEqual(probes, ['GET /singleton/exist']);
    await waitFor('the log line of the failed bind', () => /error binding to 127\.0\.0\.1:12345: /.test(app.logText()), 5000);
    assert.match(app.logText(), /failed to setup singleton listen server|error binding/);
  } finally {
    await app?.stop();
    holder.close();
    home.cleanup();
  }
});
