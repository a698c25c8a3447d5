'use strict';
// Links of the installed client's page handed to an opener that cannot open them: the page
// shows why, without quoting the link; the same links open once the opener works. The
// dashboard's open answers the opener's failure too, without the controller's secret.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { App, makeHome, waitFor } = require('../lib/app');
const { coreConfig } = require('../lib/core-access');
const { startServiceForInstallation } = require('../lib/installed-service');
const input = require('../lib/page-input');

let home;
let app;
let service;
let opened;
let works;

before(async () => {
  service = await startServiceForInstallation();
  home = makeHome();
  // An opener that fails the way xdg-open does where no browser can start, until told to work.
  opened = path.join(home.home, 'opened.txt');
  works = path.join(home.home, 'opener-works');
  const opener = path.join(home.home, 'opener.sh');
  fs.writeFileSync(
    opener,
    `#!/bin/sh\nif [ -e '${works}' ]; then printf '%s\\n' "$1" >> '${opened}'; exit 0; fi\n` +
      `echo "xdg-open: no method available for opening '$1'" >&2\nexit 3\n`,
    { mode: 0o755 },
  );
  app = await new App(home.home, { installed: true, env: { MORVANE_OPENER: opener } }).start();
  await input.passStatement(app.page);
  await input.dismissNotices(app.page);
});

after(async () => {
  await app?.stop();
  await service?.stop();
  home?.cleanup();
});

const toastText = () => app.page.evaluate(() => document.querySelector('.van-toast')?.textContent.trim() ?? '');

test('a link the opener cannot open is a failure the page shows', async () => {
  await app.page.waitForFunction(() => document.querySelector('[data-action=guide]'), null, { timeout: 30000 });
  await input.click(app.page, '[data-action=guide]');
  const shown = await waitFor('the toast', async () => {
    const text = await toastText();
    return text.includes('could not open it') ? text : undefined;
  }, 30000);
  assert.equal(shown, "opener.sh could not open it (exit code 3): xdg-open: no method available for opening '(the link)'");
  await app.screenshot('link-open-failed');

  fs.writeFileSync(works, '');
  await input.click(app.page, '[data-action=guide]');
  await waitFor('the guide handed to the opener', () => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8').includes('/pages/faq'), 30000);
  fs.rmSync(works);
});

test('the dashboard answers the opener\'s failure, without the secret', async () => {
  await input.signIn(app.page, 'alice', 'alice123');
  await input.dismissNotices(app.page);
  await input.click(app.page, '[data-action=connect]');
  await app.page.waitForFunction(() => document.querySelector('.home-fragment__switch-text')?.textContent.trim() === 'Disconnect', null, {
    timeout: 60000,
  });
  const { secret } = coreConfig(path.join(home.dataDir, 'data'));
  const answer = await app.callNative('native::clash::feat::openDashboard');
  assert.match(answer.error ?? '', /^opener\.sh could not open it \(exit code 3\)/);
  assert.ok(secret && !answer.error.includes(secret), answer.error);

  fs.writeFileSync(works, '');
  assert.deepEqual(await app.callNative('native::clash::feat::openDashboard'), {});
  assert.match(fs.readFileSync(opened, 'utf8'), /\/ui\/#\/setup\?hostname=127\.0\.0\.1&port=\d+&secret=/);
});
