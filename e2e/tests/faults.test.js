'use strict';
// Faults a connected user meets in the installed client, against the fake service: a server list
// with entries the core cannot take, a core that dies while another program took its port, a
// connect whose core cannot take its port, and a client killed just after the sign-in. The connection is never shown on while traffic would go
// direct, and the user is told what happened.
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { App, makeHome, artifacts, waitFor, sleep } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');
const { startSignedIn } = require('../lib/signed-in');
const { coreConfig, controllerAnswers, waitForSelectedNode, throughProxy, startTarget } = require('../lib/core-access');
const input = require('../lib/page-input');
const tray = require('../lib/tray');

// Tray menu: 1 window, 2 connection on/off.
const CONNECTION_ITEM = 2;
const CHOSEN = 'JP Http 02';
const DIALOG_TEXT = 'could not be started again';

async function screenshot(app, name) {
  await input.settled(app.page);
  fs.mkdirSync(artifacts, { recursive: true });
  await app.page.screenshot({ path: path.join(artifacts, `${name}.png`) });
}

// Every toast the page shows, kept in the page as it appears (a toast leaves after two seconds).
function recordToasts(page) {
  return page.evaluate(() => {
    window.__toasts = [];
    new MutationObserver(() => {
      for (const toast of document.querySelectorAll('.van-toast__text')) {
        const text = toast.textContent.trim();
        if (window.__toasts.at(-1) !== text) window.__toasts.push(text);
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

const toastSeen = (app, part) =>
  waitFor(`a toast with "${part}"`, async () => (await app.page.evaluate(() => window.__toasts)).find((t) => t.includes(part)), 60000);

async function switchShows(app, wanted) {
  try {
    await app.page.waitForFunction((w) => document.querySelector('.home-fragment__switch-text')?.textContent.trim() === w, wanted, { timeout: 60000 });
  } catch (error) {
    const errors = app.logText().split('\n').filter((line) => / ERROR /.test(line)).slice(-20);
    throw new Error(`the switch did not show ${wanted}:\n${errors.join('\n')}`, { cause: error });
  }
}

// Holds 127.0.0.1:port as another program would, as soon as it is free.
async function takePort(port) {
  return waitFor(`port ${port} to be taken`, () => new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(undefined));
    server.listen(port, '127.0.0.1', () => resolve(server));
  }), 10000, 20);
}

describe('a connected client and its faults', () => {
  let service;
  let home;
  let app;
  let host;
  let icon;
  let target;
  let dataDir;

  before(async () => {
    service = await startServiceForInstallation();
    target = await startTarget();
    // The list: a second node of the chosen one's name (through the SOCKS node) and one with a
    // port beyond 65535. Either one made every configuration of the list fail.
    const world = await (await fetch(`${service.control}/world`)).json();
    const list = world.servers[0];
    const chosen = list.nodes.find((n) => n.name === CHOSEN);
    const nodes = [
      ...list.nodes,
      { ...chosen, id: 41, type: 'socks5', port: service.nodes.socks },
      { ...chosen, id: 42, name: 'Port 70000', port: 70000 },
    ];
    const patched = await fetch(`${service.control}/world`, { method: 'PATCH', body: JSON.stringify({ servers: { 0: { ...list, nodes } } }) });
    assert.ok(patched.ok);
    host = await tray.startTrayHost();
    home = makeHome();
    app = await new App(home.home, { installed: true }).start();
    icon = await waitFor('the icon in the tray', () => tray.trayIcon(), 30000);
    await recordToasts(app.page);
    await input.passStatement(app.page);
    dataDir = JSON.parse((await app.callNative('native::path::dirs')).data).dataDir;
  });

  after(async () => {
    if (app) fs.writeFileSync(path.join(artifacts, 'faults.log'), app.logText());
    await app?.stop();
    await host?.stop();
    await service?.stop();
    await target?.close();
    home?.cleanup();
  });

  test('a list with a repeated name and a port of 70000 connects through the chosen node', async () => {
    await input.signIn(app.page, 'alice', 'alice123');
    await toastSeen(app, "1 servers from the service's list cannot be used");
    await waitFor('the usable servers in the core configuration', () => coreConfig(dataDir).text.includes(`${CHOSEN} (2)`), 60000);
    assert.ok(!coreConfig(dataDir).text.includes('Port 70000'));

    // The server list shows the repeated name numbered and leaves the bad node out.
    await input.go(app.page, '/serverList');
    await app.page.waitForFunction(() => document.querySelectorAll('.node-row__name').length > 0, null, { timeout: 30000 });
    const names = await app.page.evaluate(() => [...document.querySelectorAll('.node-row__name')].map((n) => n.textContent.trim()));
    assert.ok(names.includes(CHOSEN) && names.includes(`${CHOSEN} (2)`) && !names.includes('Port 70000'), names.join(', '));
    await screenshot(app, 'faults-server-list');
    await app.page.evaluate((name) => [...document.querySelectorAll('.node-row')].find((r) => r.querySelector('.node-row__name')?.textContent.trim() === name).click(), CHOSEN);
    await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 30000 });
    await waitFor('the chosen server stored', async () =>
      (await app.page.evaluate(() => localStorage.getItem('data_center_app_info')))?.includes(`"proxyName":"${CHOSEN}"`), 20000);

    await input.click(app.page, '[data-action=connect]');
    await switchShows(app, 'Disconnect');
    const config = coreConfig(dataDir);
    await waitForSelectedNode(config, CHOSEN);
    const tunnels = service.tunnels();
    const answer = await throughProxy(config.mixedPort, `http://127.0.0.2:${target.port}/through-the-node`);
    assert.deepEqual(answer, { status: 200, body: 'reached' });
    assert.ok(service.tunnels().http > tunnels.http, `tunnels of the HTTP node: ${tunnels.http} -> ${service.tunnels().http}`);
    await screenshot(app, 'faults-connected');
  });

  test('a core killed while its port is taken shows the connection off, on the page and in the tray, and says so', async () => {
    // The page has seen the core run: its end drops a connection.
    await waitFor('the page to see the core run', () => app.logText().includes('The core runs'), 30000);
    const config = coreConfig(dataDir);
    await app.page.evaluate(() => (window.__toasts = []));
    const pid = Number(fs.readFileSync(path.join(dataDir, 'clash.pid'), 'utf8'));
    process.kill(pid, 'SIGKILL');
    const taken = await takePort(config.mixedPort);
    try {
      // At once: the page no longer shows a connection while the core is being brought back.
      await switchShows(app, 'Connect');
      await toastSeen(app, 'The connection dropped');
      // The core brought back cannot listen: the connection is turned off and the user told.
      await app.page.waitForFunction((t) => document.querySelector('.common-white-dialog')?.textContent.includes(t), DIALOG_TEXT, { timeout: 60000 });
      await screenshot(app, 'faults-core-failed');
      await switchShows(app, 'Connect');
      await tray.openMenu(icon);
      await sleep(500);
      tray.screenshot('faults-core-failed-tray.png');
      await tray.closeMenus();
    } finally {
      await new Promise((resolve) => taken.close(resolve));
    }
    await input.click(app.page, '.common-white-dialog__confirm');
    // The tray shows the connection off: its item connects.
    await tray.pickFromMenu(icon, CONNECTION_ITEM);
    await switchShows(app, 'Disconnect');
    const again = coreConfig(dataDir);
    await waitFor('the core to answer again', () => controllerAnswers(again), 30000);
    const answer = await throughProxy(again.mixedPort, `http://127.0.0.2:${target.port}/after-the-fault`);
    assert.deepEqual(answer, { status: 200, body: 'reached' });
    // Never shown back in between: the core brought back could not listen.
    const toasts = await app.page.evaluate(() => window.__toasts);
    assert.ok(!toasts.includes('Reconnected.'), toasts.join(' | '));
  });

  test('a connect whose core cannot take its port says the connection could not start', async () => {
    await input.click(app.page, '[data-action=connect]');
    await switchShows(app, 'Connect');
    await app.page.evaluate(() => (window.__toasts = []));
    // The controller's port: a core that cannot take it never answers (the holder hangs up at once).
    const taken = await takePort(Number(coreConfig(dataDir).controller.split(':').pop()));
    taken.on('connection', (socket) => socket.destroy());
    try {
      await input.click(app.page, '[data-action=connect]');
      await toastSeen(app, 'The connection could not start');
      await switchShows(app, 'Connect');
      await screenshot(app, 'faults-connect-not-started');
      // The core brought back cannot take the port either: the connection is turned off.
      await app.page.waitForFunction((t) => document.querySelector('.common-white-dialog')?.textContent.includes(t), DIALOG_TEXT, { timeout: 60000 });
      await input.click(app.page, '.common-white-dialog__confirm');
    } finally {
      await new Promise((resolve) => taken.close(resolve));
    }
    // Nothing had been connected, so nothing "dropped" after it either (a toast of the test before
    // may still be recorded ahead of it).
    const toasts = await app.page.evaluate(() => window.__toasts);
    const since = toasts.slice(toasts.findIndex((t) => t.includes('could not start')));
    assert.ok(!since.some((t) => t.includes('dropped')), toasts.join(' | '));
  });
});

test('a client killed two seconds after the sign-in keeps the sign-in', async () => {
  const session = await startSignedIn();
  let app = session.app;
  try {
    const stored = () =>
      app.page.evaluate(() => ['data_center_token', 'data_center_self_user_info'].map((key) => localStorage.getItem(key)));
    const before = await stored();
    assert.ok(before.every((value) => value !== null), JSON.stringify(before));
    await sleep(2000);
    // Killed, not ended: no exit path runs, the engine writes nothing more.
    app.signal('SIGKILL');
    await app.exit;
    await app.stop();
    app = await new App(session.home.home, { installed: true }).start();
    await app.page.waitForFunction(() => document.querySelector('.home-fragment'), null, { timeout: 60000 });
    assert.deepEqual(await stored(), before);
    // Signed in, and the statement it had confirmed is not asked again.
    await app.page.waitForFunction(() => document.querySelector('.plan-box__line'), null, { timeout: 30000 });
    assert.equal(await app.page.evaluate(() => document.querySelector('.common-white-dialog')), null);
    await screenshot(app, 'faults-after-kill-signed-in');
  } finally {
    await app.stop();
    await session.service.stop();
    session.home.cleanup();
  }
});
