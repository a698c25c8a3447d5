'use strict';
// One home through a client's life: close to the tray, a second start, Ctrl+Q, and a restart.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { App, makeHome, runToEnd, waitFor, mainWindowVisible, closeUntilHidden, coverMainWindow, pressWithFocus } = require(
  '../lib/app',
);

let home;
let app;

before(async () => {
  home = makeHome();
  app = await new App(home.home).start();
  await waitFor('the window on screen', () => mainWindowVisible());
});

after(async () => {
  await app?.stop();
  home?.cleanup();
});

test('closing the window hides it, keeps the client running and saves its position', async () => {
  await closeUntilHidden();
  assert.equal(app.exited, null);
  const settings = fs.readFileSync(path.join(home.dataDir, 'data', 'setting.yaml'), 'utf8');
  assert.match(settings, /window_position:\n\s+x: -?\d+(\.\d+)?\n\s+y: -?\d+(\.\d+)?/);
});

test('a second start prints "app exists", ends with 0 and shows the first window', async () => {
  const second = await runToEnd(home.home);
  assert.equal(second.code, 0);
  assert.equal(second.stdout, 'app exists\n');
  await waitFor('the first window back on screen', () => mainWindowVisible(), 5000);
  assert.equal(app.exited, null);
});

test('the page counts as hidden while its window is covered or closed, and as visible on screen', async () => {
  // The page writes each change to the client's log; a debugger connection keeps a page visible,
  // so the page is left alone while the window changes.
  await app.page.evaluate(() =>
    document.addEventListener('visibilitychange', () =>
      window.__MORVANE__.invoke('js_interface', {
        wrapper: JSON.stringify({ callbackId: 990001, name: 'native::utils::log::info', param: `page ${document.visibilityState}` }),
      }),
    ),
  );
  await app.detach();
  const changes = () => app.logText().match(/page (hidden|visible)$/gm) ?? [];
  const reached = (count, last) => waitFor(`the page ${last}`, () => changes().length === count && changes().at(-1) === `page ${last}`);
  const uncover = await coverMainWindow();
  await reached(1, 'hidden');
  await uncover();
  await reached(2, 'visible');
  await closeUntilHidden();
  await reached(3, 'hidden');
  assert.equal((await runToEnd(home.home)).code, 0);
  await reached(4, 'visible');
  await app.attach();
});

test('Ctrl+Q with the focus ends the client with 0, and the page storage survives a restart', async () => {
  const token = `kept-${Date.now()}`;
  await app.page.evaluate((value) => localStorage.setItem('e2e-token', value), token);
  await app.detach();
  pressWithFocus('ctrl+q');
  const ended = await app.waitForExit();
  assert.deepEqual(ended, { code: 0, signal: null });
  assert.match(app.logText(), /\[app::utils::app\] - app clean_and_exit/);

  app = await new App(home.home).start();
  assert.equal(await app.page.evaluate(() => localStorage.getItem('e2e-token')), token);
});
