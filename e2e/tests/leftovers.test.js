'use strict';
// Temporary files that writers killed mid-write left in the user's data go at the next start.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { App, makeHome, artifacts, waitFor } = require('../lib/app');

test('stale temporary files of our own writers are removed at start, nothing else', async () => {
  const home = makeHome();
  const data = path.join(home.dataDir, 'data');
  const downloads = path.join(data, 'app', 'download', 'rules');
  fs.mkdirSync(downloads, { recursive: true });
  const stale = [
    path.join(data, 'setting.yaml.Ab3dE9'),
    path.join(data, 'setting.yaml.x7kq2m.tmp'),
    path.join(data, 'clash.pid.Q1w2E3.tmp'),
    path.join(downloads, 'geoip-1717171717171-42-3.tmp'),
  ];
  const kept = [
    path.join(data, 'setting.yaml.backup'),
    path.join(data, 'notes.tmp'),
    path.join(downloads, 'geoip.dat'),
    path.join(downloads, 'release-notes.tmp'),
  ];
  for (const file of [...stale, ...kept]) fs.writeFileSync(file, 'left behind');
  let app;
  try {
    app = await new App(home.home).start();
    await waitFor('the log line of the removal', () => /removed 4 stale temporary files/.test(app.logText()), 10000);
    assert.deepEqual(stale.filter((file) => fs.existsSync(file)), []);
    assert.deepEqual(kept.filter((file) => !fs.existsSync(file)), []);
    fs.mkdirSync(artifacts, { recursive: true });
    await app.page.screenshot({ path: path.join(artifacts, 'leftovers-start.png') });
  } finally {
    await app?.stop();
    home.cleanup();
  }
});
