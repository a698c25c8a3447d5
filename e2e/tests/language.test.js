'use strict';
// The installed client on a desktop in Chinese: its page speaks Chinese, and the installed
// dependencies bring a font with Chinese glyphs, so the texts show as letters, not boxes.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('../lib/command');
const { App, makeHome } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');
const input = require('../lib/page-input');

let home;
let app;
let service;

before(async () => {
  service = await startServiceForInstallation();
  home = makeHome();
  app = await new App(home.home, { installed: true, env: { LANGUAGE: 'zh_CN', LC_ALL: 'zh_CN.UTF-8' } }).start();
});

after(async () => {
  await app?.stop();
  await service?.stop();
  home?.cleanup();
});

test('the home screen shows its Chinese texts in a font that has them', async () => {
  // The desktop has a font for Chinese (scripts/deps/desktop.txt installs one).
  assert.notEqual(execFileSync('fc-list', [':lang=zh', 'family'], { encoding: 'utf8' }).trim(), '');
  await app.page.waitForFunction(() => document.querySelector('.common-white-dialog__confirm')?.textContent.includes('我已知晓'), null, {
    timeout: 60000,
  });
  await input.click(app.page, '.common-white-dialog__confirm');
  await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 60000 });
  await input.dismissNotices(app.page);
  await app.page.waitForFunction(() => document.querySelector('.home-fragment__switch-text')?.textContent.trim() === '连接', null, {
    timeout: 30000,
  });
  await input.settled(app.page);
  await app.screenshot('installed-home-zh');
});
