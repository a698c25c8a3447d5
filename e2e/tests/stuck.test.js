'use strict';
// A main thread blocked on purpose (the test builds' SIGUSR2 trigger) once the
// window has gone to the tray: the watchdog ends the client through the exit
// path, which switches the desktop proxy back to direct.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const desktop = require('../lib/gsettings');
const { App, makeHome, waitFor, mainWindowVisible, closeUntilHidden } = require('../lib/app');

let home;
let app;

const gsettings = (...args) => desktop.gsettings(home.home, ...args);

before(async () => {
  home = makeHome();
  process.env.GSETTINGS_BACKEND = 'keyfile';
  app = await new App(home.home).start();
  await waitFor('the window on screen', () => mainWindowVisible());
});

after(async () => {
  await app?.stop();
  home?.cleanup();
  delete process.env.GSETTINGS_BACKEND;
});

test('a blocked main thread ends the client through the exit path with the proxy back to none', async () => {
  // Another program points the desktop's proxy elsewhere; the client must leave it direct.
  gsettings('set', 'org.gnome.system.proxy', 'mode', 'manual');

  await closeUntilHidden();
  // The watchdog is armed now and the loop answers it.
  await new Promise((resolve) => setTimeout(resolve, 2500));
  assert.equal(app.exited, null);

  await app.detach();
  app.child.kill('SIGUSR2');
  const ended = await app.waitForExit(25000);
  assert.deepEqual(ended, { code: 0, signal: null });
  const log = app.logText();
  assert.match(log, /\[app::core::stuck\] - Detected run_on_main_thread error, app will exist\. the main thread has not run a posted action for \d+ ms/);
  assert.match(log, /\[app::utils::app\] - app clean_and_exit/);
  assert.equal(gsettings('get', 'org.gnome.system.proxy', 'mode'), "'none'");
});
