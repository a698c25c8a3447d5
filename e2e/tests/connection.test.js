'use strict';
// The connection as a user runs it in the installed client: sign in, the
// service's servers reach the core, a server is chosen and the connection
// switched on from the tray; traffic then goes through the chosen node, and
// switching off stops the core. The fake service's nodes are real upstream
// proxies on loopback; the target sits on 127.0.0.2, because the core sends
// the service's own address (127.0.0.1) direct.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('../lib/command');
const { App, makeHome, artifacts, waitFor, sleep } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');
const tray = require('../lib/tray');
const { coreConfig, controller, throughProxy, startTarget } = require('../lib/core-access');

const CHOSEN = 'JP Http 02';
// Tray menu: 1 window, 2 connection on/off, 5 the server list (first label, then its nodes).
const CONNECTION_ITEM = 2;
const SERVERS_ITEM = 5;
// In the first label ("none"): the automatic entry, HK Socks 01, JP Http 02.
const CHOSEN_KEYS = ['Right', 'Right', 'Down', 'Down'];

let home;
let app;
let icon;
let host;
let service;
let target;

// The server submenus open as the keys arrive: each key waits for the one before, and the
// chosen item is shown (and kept as a picture) before it is taken.
async function chooseInTray() {
  await tray.openMenu(icon);
  execFileSync('xdotool', ['key', '--delay', '150', ...Array(SERVERS_ITEM).fill('Down'), ...CHOSEN_KEYS]);
  await sleep(500);
  tray.screenshot('connection-tray-servers.png');
  execFileSync('xdotool', ['key', 'Return']);
}

// The page clicks its own elements: the engine is older than the driver's click checks.
async function clickInPage(selector) {
  await app.page.waitForFunction((s) => document.querySelector(s), selector, { timeout: 30000 });
  await app.page.evaluate((s) => document.querySelector(s).click(), selector);
}

async function typeInPage(selector, text) {
  await app.page.evaluate(
    ([s, value]) => {
      const input = document.querySelector(s);
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    },
    [selector, text],
  );
}

const waitForPath = (wanted) =>
  app.page.waitForFunction((p) => location.pathname === p, wanted, { timeout: 60000 });

async function screenshot(name) {
  fs.mkdirSync(artifacts, { recursive: true });
  await app.page.screenshot({ path: path.join(artifacts, `${name}.png`) });
}

before(async () => {
  service = await startServiceForInstallation();
  target = await startTarget();
  host = await tray.startTrayHost();
  home = makeHome();
  app = await new App(home.home, { installed: true }).start();
  icon = await waitFor('the icon in the tray', () => tray.trayIcon(), 30000);
});

after(async () => {
  await app?.stop();
  await host?.stop();
  await service?.stop();
  await target?.close();
  home?.cleanup();
});

test('sign in, connect through the chosen node, disconnect', async () => {
  const dataDir = JSON.parse((await app.callNative('native::path::dirs')).data).dataDir;

  // First start: the statement, then the main screen.
  await clickInPage('.common-white-dialog__confirm');
  await waitForPath('/main');

  // Connecting while signed out asks for a sign-in first.
  await tray.pickFromMenu(icon, CONNECTION_ITEM);
  await waitForPath('/login');
  await app.page.waitForFunction(() => document.querySelector('.login-view input[name=account]'), null, { timeout: 30000 });
  // The page's slide-in has ended.
  await app.page.waitForFunction(() => !document.querySelector('[class*="page-push-"]'), null, { timeout: 20000 });
  await screenshot('connection-login');
  await typeInPage('.login-view input[name=account]', 'alice');
  await typeInPage('.login-view input[name=password]', 'alice123');
  await clickInPage('.login-view .confirm-button');
  await waitForPath('/main');
  await screenshot('connection-signed-in');

  // The signed-in user's servers reach the core's configuration.
  await waitFor('the servers in the core configuration', () => coreConfig(dataDir).text.includes(CHOSEN), 60000);

  // Choose a node in the tray, then connect.
  await chooseInTray();
  await waitFor(
    'the chosen server stored',
    async () =>
      (await app.page.evaluate(() => localStorage.getItem('data_center_app_info')))?.includes(`"proxyName":"${CHOSEN}"`),
    20000,
  );
  await tray.closeMenus();
  await tray.pickFromMenu(icon, CONNECTION_ITEM);

  const config = coreConfig(dataDir);
  assert.ok(config.controller && config.secret, config.text);
  const selected = await waitFor(
    'the chosen node selected in the running core',
    async () => {
      try {
        const proxy = await controller(config, '/proxies/PROXY');
        return proxy.body.now === CHOSEN ? proxy : undefined;
      } catch {
        return undefined;
      }
    },
    60000,
  );
  assert.equal(selected.status, 200);
  const running = await controller(config, '/configs');
  assert.equal(running.status, 200);
  assert.equal(running.body['mixed-port'], config.mixedPort);
  assert.match(config.text, new RegExp(`name: ${CHOSEN}`));

  // Traffic through the core's mixed port goes out through the chosen (HTTP) node.
  const tunnels = service.tunnels().http;
  const answer = await throughProxy(config.mixedPort, `http://127.0.0.2:${target.port}/through-the-node`);
  assert.deepEqual(answer, { status: 200, body: 'reached' });
  assert.deepEqual(target.seen, ['/through-the-node']);
  assert.ok(service.tunnels().http > tunnels, `tunnels of the HTTP node: ${tunnels} -> ${service.tunnels().http}`);
  await waitFor('the core\'s line for the connection', () => {
    const line = app.logText().split('\n').find((l) => l.includes(`--> 127.0.0.2:${target.port}`));
    return line?.includes(CHOSEN);
  }, 10000);

  // Switching off stops the core: its controller no longer answers.
  await tray.pickFromMenu(icon, CONNECTION_ITEM);
  await waitFor(
    'the core to stop',
    async () => {
      try {
        await controller(config, '/configs');
        return false;
      } catch {
        return true;
      }
    },
    30000,
  );
  await screenshot('connection-disconnected');
});
