'use strict';
// With silent start set, the client starts in the tray only; a second start brings the window up.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { App, makeHome, runToEnd, sleep, waitFor, mainWindowVisible } = require('../lib/app');

test('silent start shows no window until a second start asks for it', async () => {
  const home = makeHome();
  const settingsDir = path.join(home.dataDir, 'data');
  fs.mkdirSync(settingsDir, { recursive: true });
  fs.writeFileSync(
    path.join(settingsDir, 'setting.yaml'),
    "system_proxy_bypass: localhost;127.*;192.168.*;<local>\nenable_auto_launch: false\nenable_silent_start: true\nwindow_position:\n  x: null\n  y: null\n",
  );
  let app;
  try {
    app = await new App(home.home).start();
    await sleep(500);
    assert.equal(mainWindowVisible(), false);
    const second = await runToEnd(home.home);
    assert.equal(second.stdout, 'app exists\n');
    await waitFor('the window on screen', () => mainWindowVisible(), 5000);
  } finally {
    await app?.stop();
    home.cleanup();
  }
});
