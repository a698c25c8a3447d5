'use strict';
// The server list and the settings of the installed client (./run's) against the fake service:
// delays measured by the extra stand-in core through the service's upstream nodes, a server
// chosen, and the FakeIP switch written into the main core's configuration.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { waitFor } = require('../lib/app');
const { startSignedIn } = require('../lib/signed-in');
const { click, go, settled } = require('../lib/page-input');

let session;
let app;

const stored = async (key) => JSON.parse(await app.page.evaluate((k) => localStorage.getItem(k), key));
const waitInPage = (fn, arg) => app.page.waitForFunction(fn, arg, { timeout: 30000 });

before(async () => {
  session = await startSignedIn();
  app = session.app;
});

after(async () => {
  await session?.stop();
});

test('the server list shows the delays the extra core measured, and a tapped server is chosen', async () => {
  await go(app.page, '/serverList');
  // Both open nodes answer through their loopback upstream proxy: a number of ms each.
  await waitInPage(() =>
    ['HK Socks 01', 'JP Http 02'].every((name) =>
      /^\d+ms$/.test(document.querySelector(`.node-row[data-node="${name}"] .delay-text`)?.innerText.trim() ?? ''),
    ),
  );
  await waitInPage(() => !document.querySelector('.status-tip, .delay-text--testing'));
  await settled(app.page);
  await app.screenshot('installed-server-list');
  const locked = await app.page.evaluate(() => Boolean(document.querySelector('.node-row[data-node="US VIP 03"] .van-icon-lock')));
  assert.ok(locked, "alice's plan leaves the VIP node locked");

  await click(app.page, '.node-row[data-node="JP Http 02"]');
  await waitInPage(() => location.pathname === '/main');
  assert.deepEqual((await stored('data_center_app_info')).vpnServer, { labelCode: 'none', proxyName: 'JP Http 02' });
  // Info lines reach the log file within a second.
  await waitFor('the proxy change in the log', () => /name: "native::clash::feat::changeProxy"/.test(app.logText()), 10000);
});

test("the settings' FakeIP switch reaches the main core's configuration", async () => {
  const folders = JSON.parse((await app.callNative('native::path::dirs')).data);
  const coreConfig = path.join(folders.dataDir, 'clash', 'config.yaml');
  await waitFor('the first configuration', () => fs.existsSync(coreConfig) && /enhanced-mode: fake-ip/.test(fs.readFileSync(coreConfig, 'utf8')), 30000);

  await go(app.page, '/setting');
  await waitInPage(() => document.querySelector('.setting-view .van-switch--on'));
  await settled(app.page);
  await app.screenshot('installed-settings');
  await click(app.page, '.setting-view .van-switch');
  await waitFor('the configuration without FakeIP', () => !/enhanced-mode: fake-ip/.test(fs.readFileSync(coreConfig, 'utf8')), 30000);
  await click(app.page, '.setting-view .van-switch');
  await waitFor('FakeIP again', () => /enhanced-mode: fake-ip/.test(fs.readFileSync(coreConfig, 'utf8')), 30000);
});
