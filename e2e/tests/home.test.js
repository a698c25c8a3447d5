'use strict';
// The Home tab of the installed client (./run's) against the fake service: signed in from the
// plan box, then connected and disconnected through the stand-in core.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { App, makeHome, artifacts, waitFor } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');
const input = require('../lib/page-input');

let home;
let app;
let service;

const fill = (selector, value) => input.fill(app.page, selector, value);
const click = (selector) => input.click(app.page, selector);
const text = (selector) => app.page.evaluate((s) => document.querySelector(s)?.textContent.trim(), selector);
async function screenshot(name) {
  // Page slides and pop-ups have ended.
  await app.page.waitForFunction(() => !document.querySelector('[class*="page-push-"], [class*="page-pop-"]'), null, { timeout: 20000 });
  await app.page.waitForTimeout(500);
  fs.mkdirSync(artifacts, { recursive: true });
  await app.page.screenshot({ path: path.join(artifacts, `${name}.png`) });
}

before(async () => {
  service = await startServiceForInstallation();
  // The seeded notices would pop one up over the tab; a quiet one keeps the strip alone.
  await fetch(`${service.control}/world`, {
    method: 'PATCH',
    body: JSON.stringify({ notices: [{ title: 'Welcome to Morvane', content: '<p>Hi</p>', notify_time: Date.now(), popup: false }] }),
  });
  home = makeHome();
  app = await new App(home.home, { installed: true }).start();
  await app.page.waitForFunction(() => document.querySelector('.common-white-dialog__confirm'), null, { timeout: 60000 });
  await click('.common-white-dialog__confirm');
  await app.page.waitForFunction(() => document.querySelector('.home-fragment'), null, { timeout: 60000 });
});

after(async () => {
  // The client's log beside the pictures, for a look at what it did.
  if (app) fs.writeFileSync(path.join(artifacts, 'installed-home.log'), app.logText());
  await app?.stop();
  await service?.stop();
  home?.cleanup();
});

test('signs in from the plan box and shows the plan, the server and the notice', async () => {
  assert.equal(await text('.plan-box__login'), 'Sign in');
  await click('.plan-box__state');
  await app.page.waitForFunction(() => document.querySelector('.login-view .confirm-button'), null, { timeout: 20000 });
  await fill('.login-view input[name=account]', 'alice');
  await fill('.login-view input[name=password]', 'alice123');
  await click('.login-view .confirm-button');
  await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 30000 });
  await app.page.waitForFunction(() => /^Expires /.test(document.querySelector('.plan-box__line')?.textContent.trim() ?? ''), null, { timeout: 30000 });
  await app.page.waitForFunction(() => document.querySelector('[data-row=server] .home-fragment__row-value')?.textContent.trim(), null, { timeout: 30000 });
  await app.page.waitForFunction(() => document.querySelector('.notice-strip__line')?.textContent.includes('Welcome to Morvane'), null, { timeout: 30000 });
  await screenshot('installed-home');
});

/** The switch shows `wanted`; else the failure carries the log's errors. */
async function switchShows(wanted) {
  try {
    await app.page.waitForFunction((w) => document.querySelector('.home-fragment__switch-text')?.textContent.trim() === w, wanted, { timeout: 60000 });
  } catch (error) {
    const errors = app.logText().split('\n').filter((line) => / ERROR /.test(line)).slice(-20);
    throw new Error(`the switch did not show ${wanted}:\n${errors.join('\n')}`, { cause: error });
  }
}

test('connects through the core and disconnects again', async () => {
  // The signed-in user's servers have reached the core's configuration.
  const dataDir = JSON.parse((await app.callNative('native::path::dirs')).data).dataDir;
  const config = path.join(dataDir, 'clash', 'config.yaml');
  await waitFor('the servers in the core configuration', () => fs.existsSync(config) && fs.readFileSync(config, 'utf8').includes('HK Socks 01'), 60000);
  await click('[data-action=connect]');
  await switchShows('Disconnect');
  await waitFor('the core started', () => app.logText().includes('name: "native::clash::core::start"'), 30000);
  await screenshot('installed-home-connected');
  await click('[data-action=connect]');
  await switchShows('Connect');
  // Info lines reach the log file within a second.
  await waitFor('the core stopped', () => app.logText().includes('name: "native::clash::core::stop"'), 10000);
  assert.ok(!app.logText().includes('InitModule failed'));
});
