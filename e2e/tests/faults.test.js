'use strict';
// Faults a connected user meets in the installed client, against the fake service: a server list
// with entries the core cannot take, a core that dies while another program took its port, a
// with entries the core cannot take, a core that dies while another program took its port, a
// connect whose core cannot take its port, a configuration file changed behind the client's back, a
// page whose renderer dies while connected, a client killed just after the sign-in and a stored
// sign-in the service no longer accepts. The connection is never shown on while traffic would go
// direct, page, tray and core agree, and the user is told what happened.
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { App, makeHome, artifacts, waitFor, sleep } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');
const { startSignedIn } = require('../lib/signed-in');
const { coreConfig, controller, controllerAnswers, waitForSelectedNode, throughProxy, startTarget } = require('../lib/core-access');
const { keyfileEnv, proxySetting } = require('../lib/gsettings');
const input = require('../lib/page-input');
const { rendererPids, killRenderers } = require('../lib/process-tree');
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
    app = await new App(home.home, { installed: true, env: keyfileEnv(home.home) }).start();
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

  // The node the running core sends traffic through, or nothing while it does not answer.
  const selectedNode = async (config) => (await controller(config, '/proxies/PROXY').catch(() => undefined))?.body.now;

  // Whether a request through the core's port reached the target through the service's HTTP node.
  async function throughTheNode(config, route) {
    const before = service.tunnels().http;
    const answer = await throughProxy(config.mixedPort, `http://127.0.0.2:${target.port}${route}`);
    return answer.status === 200 && service.tunnels().http > before;
  }

  // The core's file as another program could leave it: every rule sends the traffic direct.
  const everythingDirect = () => {
    const file = path.join(dataDir, 'clash', 'config.yaml');
    fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replace(/^rules:\n[\s\S]*$/m, 'rules:\n- MATCH,DIRECT\n'));
    assert.match(fs.readFileSync(file, 'utf8'), /rules:\n- MATCH,DIRECT\n$/);
  };

  test('a configuration changed on disk is not what the core is brought back or connected on', async () => {
    // The test before leaves the connection off.
    await input.click(app.page, '[data-action=connect]');
    await switchShows(app, 'Disconnect');
    // A core is killed only once it runs: one that never ran is a connection that could not start.
    await waitForSelectedNode(coreConfig(dataDir), CHOSEN);
    await app.page.evaluate(() => (window.__toasts = []));
    everythingDirect();
    process.kill(Number(fs.readFileSync(path.join(dataDir, 'clash.pid'), 'utf8')), 'SIGKILL');
    await toastSeen(app, 'Reconnected.');
    await switchShows(app, 'Disconnect');
    const config = coreConfig(dataDir);
    assert.doesNotMatch(config.text, /rules:\n- MATCH,DIRECT\n$/);
    await waitForSelectedNode(config, CHOSEN);
    assert.ok(await throughTheNode(config, '/after-recovery'), 'the request went through the chosen node');

    // Off, the file changed again, and on: the connect writes the file anew too.
    await input.click(app.page, '[data-action=connect]');
    await switchShows(app, 'Connect');
    everythingDirect();
    await input.click(app.page, '[data-action=connect]');
    await switchShows(app, 'Disconnect');
    const again = coreConfig(dataDir);
    await waitForSelectedNode(again, CHOSEN);
    assert.ok(await throughTheNode(again, '/after-connect'), 'the request went through the chosen node');
    await screenshot(app, 'faults-config-changed-on-disk');
  });

  test('a page whose renderer died while connected comes back connected, and a sign-out then stops core and proxy', async () => {
    const config = coreConfig(dataDir);
    await waitFor('the desktop proxy at the core', () => proxySetting(home.home, 'mode') === "'manual'" &&
      proxySetting(home.home, 'port', 'org.gnome.system.proxy.http') === String(config.mixedPort), 20000);
    const asked = (app.logText().match(/name: "app::clash::state::isClashStarted"/g) ?? []).length;
    await app.detach();
    const killed = killRenderers(app.child.pid);
    assert.ok(killed.length > 0, 'the client has a renderer');
    await waitFor('a new renderer', () => rendererPids(app.child.pid).some((pid) => !killed.includes(pid)), 30000);
    await app.attach();
    await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 60000 });
    await recordToasts(app.page);

    // The page shows what runs: connected, through the node the core uses.
    await switchShows(app, 'Disconnect');
    const shown = await app.page.evaluate(() => document.querySelector('[data-row=server] .home-fragment__row-name')?.textContent.trim());
    assert.equal(shown, CHOSEN);
    assert.equal(await selectedNode(config), CHOSEN);
    // The tray asked the new page and heard "started": its item turns the proxy off.
    const answer = await waitFor('the tray to ask the new page', () => {
      const calls = [...app.logText().matchAll(/n2j wrapper: CallWrapper \{ callback_id: (\d+), name: "app::clash::state::isClashStarted" \}/g)];
      if (calls.length <= asked) return undefined;
      return app.logText().match(new RegExp(`on_n2j_callback wrapper: DataWrapper \\{ callback_id: ${calls.at(-1)[1]}, data: Some\\((\\w+\\(\\w+\\))\\)`))?.[1];
    }, 30000);
    assert.equal(answer, 'Bool(true)');
    await tray.openMenu(icon);
    await sleep(500);
    tray.screenshot('faults-renderer-died-connected-tray.png');
    await tray.closeMenus();
    await screenshot(app, 'faults-renderer-died-connected');
    assert.ok(await throughTheNode(config, '/after-the-reload'), 'the request went through the chosen node');

    // A sign-out stops the connection it did not start.
    await input.dismissNotices(app.page);
    await input.click(app.page, '[data-tab="3"]');
    await app.page.waitForFunction(() => document.querySelector('[data-action="sign-out"]'), null, { timeout: 30000 });
    await input.settled(app.page);
    await input.click(app.page, '[data-action="sign-out"]');
    await app.page.waitForFunction(() => document.querySelector('.common-white-dialog__confirm'), null, { timeout: 30000 });
    await input.click(app.page, '.common-white-dialog__confirm');
    await waitFor('the core to stop', async () => !(await controllerAnswers(config)), 30000);
    await waitFor('the desktop proxy off', () => proxySetting(home.home, 'mode') === "'none'", 20000);
    await input.click(app.page, '[data-tab="0"]');
    await switchShows(app, 'Connect');
    await screenshot(app, 'faults-renderer-died-signed-out');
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

test('a stored sign-in the service no longer accepts leaves the home tab whole, and a new sign-in gets its own', async () => {
  const session = await startSignedIn();
  let app = session.app;
  const { service } = session;
  const control = (method, route, body) =>
    fetch(`${service.control}${route}`, { method, body: body === undefined ? undefined : JSON.stringify(body) }).then((r) => r.json());
  // Banners, notices and the lottery as the home tab shows them.
  const homeShows = () =>
    app.page.waitForFunction(
      () =>
        document.querySelector('.banner-carousel .banner-carousel__item') &&
        document.querySelector('.notice-strip .notice-strip__line') &&
        getComputedStyle(document.querySelector('.notice-strip')).display !== 'none' &&
        document.querySelector('.lottery-button'),
      null,
      { timeout: 60000 },
    );
  try {
    await app.stop();
    // Every token the service gave stops working, as after a restart of the service or an expiry.
    await control('POST', '/tokens/expire', {});
    app = await new App(session.home.home, { installed: true }).start();
    await app.page.waitForFunction(() => document.querySelector('.home-fragment'), null, { timeout: 60000 });
    await input.dismissNotices(app.page);
    await homeShows();
    await app.page.waitForFunction(() => document.querySelector('.plan-box__login'), null, { timeout: 30000 });
    await screenshot(app, 'faults-stale-sign-in');

    const since = (await control('GET', '/journal')).at(-1)?.seq ?? 0;
    await input.signIn(app.page, 'alice', 'alice123');
    await input.dismissNotices(app.page);
    await homeShows();
    const [token] = Object.entries(await control('GET', '/tokens')).find(([, user]) => user === 1001);
    const asked = (await control('GET', `/journal?since=${since}`)).filter((r) => r.headers.authorization === token).map((r) => r.path);
    for (const loader of ['/api/hall/bannersV2', '/api/hall/notices', '/api/hall/activity/lottery/desc']) {
      assert.ok(asked.includes(loader), `${loader} asked with the new sign-in: ${asked.join(' ')}`);
    }
    await screenshot(app, 'faults-stale-then-signed-in');
  } finally {
    await app.stop();
    await service.stop();
    session.home.cleanup();
  }
});
