'use strict';
// The whole product as one user's session: the installed client with its page, the stand-in
// cores, the fake service whose nodes are real upstream proxies on loopback (asking for a
// password), a tray host and the desktop's proxy settings in GSettings' keyfile backend.
// Start, sign in, the servers load, connect, traffic goes through the chosen node and shows
// in the tray, switch node, test every delay, buy a plan, upload the logs, sign out, quit. Afterwards no
// log and not the uploaded archive holds a secret of the run.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('../lib/command');
const { randomBytes, randomUUID } = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { App, makeHome, artifacts, waitFor, sleep } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');
const { coreConfig, controller, controllerAnswers, throughProxy } = require('../lib/core-access');
const { keyfileEnv, proxySetting } = require('../lib/gsettings');
const input = require('../lib/page-input');
const tray = require('../lib/tray');

// Tray menu positions (1 = first item).
const QUIT_ITEM = 10;
// The system browser stands in for the payment provider's page.
const browserLog = path.join(require('node:os').tmpdir(), `morvane-e2e-product-browser-${process.pid}.log`);
const browsed = () => (fs.existsSync(browserLog) ? fs.readFileSync(browserLog, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);

const secrets = {
  nodePassword: `node-${randomBytes(12).toString('hex')}`,
  nodeUuid: randomUUID(),
  typedPassword: `Pw${randomBytes(6).toString("hex")}`,
};

let home;
let app;
let host;
let icon;
let service;
let target;
let dataDir;

const control = async (method, route, body) => {
  const reply = await fetch(`${service.control}${route}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });
  return reply.json();
};
const waitInPage = (fn, arg, timeout = 30000) => app.page.waitForFunction(fn, arg, { timeout });

// A web server on 127.0.0.2 (sent through the chosen node by the core's rules):
// "/bytes?size=N&ms=M" streams N bytes over M ms, anything else answers "reached".
async function startTarget() {
  const seen = [];
  const server = http.createServer((request, response) => {
    seen.push(request.url);
    const url = new URL(request.url, 'http://target');
    if (url.pathname !== '/bytes') return response.end('reached');
    const size = Number(url.searchParams.get('size'));
    const steps = Math.max(1, Math.ceil(Number(url.searchParams.get('ms')) / 100));
    const chunk = Buffer.alloc(Math.ceil(size / steps), 120);
    let sent = 0;
    const timer = setInterval(() => {
      response.write(chunk);
      if (++sent === steps) {
        clearInterval(timer);
        response.end();
      }
    }, 100);
    response.on('close', () => clearInterval(timer));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
  const base = `http://127.0.0.2:${server.address().port}`;
  return {
    seen,
    url: (route) => `${base}${route}`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

// Every node of the user's list asks for the password; one more node carries a UUID.
async function nodesWithSecrets() {
  const world = await control('GET', '/world');
  const list = world.servers['0'];
  list.nodes = list.nodes.map((node) => ({ ...node, username: 'node-user', password: secrets.nodePassword }));
  list.nodes.push({
    id: 4, name: 'SG Vmess 04', nation: 'sg', node_status: 2, delay: [50, 70], labels: [], filters: [2], class: 0,
    type: 'vmess', server: '127.0.0.1', port: service.nodes.socks, uuid: secrets.nodeUuid, alterId: 0, cipher: 'auto',
  });
  await control('PATCH', '/world', {
    servers: { 0: list },
    // One quiet notice: the seeded ones pop up over the screens the pictures keep.
    notices: [{ title: 'Welcome to Morvane', content: '<p>Hi</p>', notify_time: Date.now(), popup: false }],
  });
  // alice pays through the payment provider rather than from her balance.
  await control('PATCH', '/users/1001', { password: secrets.typedPassword, balance: 0 });
}

async function step(name) {
  await input.settled(app.page);
  await sleep(300);
  await app.screenshot(`product-${name}`);
}

async function selectedNode(config) {
  try {
    return (await controller(config, '/proxies/PROXY')).body.now;
  } catch {
    return undefined;
  }
}

async function chooseInServerList(name) {
  await input.go(app.page, '/serverList');
  await waitInPage((n) => document.querySelector(`.node-row[data-node="${n}"]`), name);
  await input.settled(app.page);
  await input.click(app.page, `.node-row[data-node="${name}"]`);
  await waitInPage(() => location.pathname === '/main');
}

// The menu's lower rows (the traffic line and "Quit"), as the screen shows them.
function trafficRows(menu) {
  const area = { x: menu.x, y: menu.y + menu.height - 64, width: menu.width, height: 64 };
  return fs.readFileSync(tray.screenshot('product-tray-traffic-rows.png', area));
}

before(async () => {
  service = await startServiceForInstallation({ credentials: { username: 'node-user', password: secrets.nodePassword } });
  await nodesWithSecrets();
  target = await startTarget();
  host = await tray.startTrayHost();
  home = makeHome();
  dataDir = path.join(home.dataDir, 'data');
  const browser = { MORVANE_OPENER: path.join(__dirname, '..', 'lib', 'test-browser.js'), MORVANE_TEST_BROWSER_LOG: browserLog };
  app = await new App(home.home, { installed: true, env: { ...keyfileEnv(home.home), ...browser } }).start();
  icon = await waitFor('the icon in the tray', () => tray.trayIcon(), 30000);
});

after(async () => {
  // The screen as it stood when the session ended, also when it ended early.
  if (app && !app.exited) await app.screenshot('product-last').catch(() => {});
  if (app) fs.writeFileSync(path.join(artifacts, 'product-client.log'), app.logText());
  await app?.stop();
  await host?.stop();
  await service?.stop();
  await target?.close();
  home?.cleanup();
  fs.rmSync(browserLog, { force: true });
});

test('a whole session: sign in, connect, traffic, switch, delays, a plan bought, log upload, sign out, quit', async () => {
  await input.passStatement(app.page);
  await step('01-start');
  assert.doesNotMatch(app.logText(), /the application icon is missing/);

  // Sign in with the password typed into the page.
  await input.signIn(app.page, 'alice', secrets.typedPassword);
  await waitInPage(() => /^Expires /.test(document.querySelector('.plan-box__line')?.textContent.trim() ?? ''));
  await step('02-signed-in');
  const [token] = Object.entries(await control('GET', '/tokens')).find(([, user]) => user === 1001);

  // The servers load into the page and into the core's configuration, node secrets included.
  await waitFor('the servers in the core configuration', () => coreConfig(dataDir).text.includes('SG Vmess 04'), 60000);
  assert.ok(coreConfig(dataDir).text.includes(secrets.nodePassword), 'the node password reaches the core');
  assert.ok(coreConfig(dataDir).text.includes(secrets.nodeUuid), 'the node UUID reaches the core');
  await input.go(app.page, '/serverList');
  await waitInPage(() => ['HK Socks 01', 'JP Http 02'].every((n) => document.querySelector(`.node-row[data-node="${n}"]`)));
  await step('03-servers');

  // Choose the SOCKS5 node and connect from Home.
  await chooseInServerList('HK Socks 01');
  await input.click(app.page, '[data-action=connect]');
  await waitInPage(() => document.querySelector('.home-fragment__switch-text')?.textContent.trim() === 'Disconnect', null, 60000);
  const config = coreConfig(dataDir);
  await waitFor('the chosen node in the running core', async () => (await selectedNode(config)) === 'HK Socks 01', 60000);
  // The native side points the desktop proxy at the core once it hears the core started.
  await waitFor(
    'the desktop proxy at the core',
    () =>
      proxySetting(home.home, 'mode') === "'manual'" &&
      proxySetting(home.home, 'port', 'org.gnome.system.proxy.http') === String(config.mixedPort),
    20000,
  );
  await step('04-connected');

  // Traffic goes out through the chosen node.
  const before = service.tunnels();
  assert.deepEqual(await throughProxy(config.mixedPort, target.url('/via-socks')), { status: 200, body: 'reached' });
  assert.ok(service.tunnels().socks > before.socks, 'the SOCKS5 node carried the request');

  // A download in progress shows in the tray's traffic line.
  const menu = await tray.openMenu(icon);
  await sleep(1500);
  const idle = trafficRows(menu);
  const download = throughProxy(config.mixedPort, target.url('/bytes?size=16000000&ms=8000'));
  await waitFor('the traffic line to change', () => !trafficRows(menu).equals(idle), 7000, 400);
  tray.screenshot('product-05-tray-traffic.png', { x: 0, y: 0, width: 1280, height: menu.y + menu.height + 8 });
  assert.equal((await download).status, 200);
  await tray.closeMenus();

  // Switch to the HTTP node: the core follows and so does the traffic.
  await chooseInServerList('JP Http 02');
  await waitFor('the new node in the running core', async () => (await selectedNode(config)) === 'JP Http 02', 30000);
  const beforeSwitch = service.tunnels();
  assert.deepEqual(await throughProxy(config.mixedPort, target.url('/via-http')), { status: 200, body: 'reached' });
  assert.ok(service.tunnels().http > beforeSwitch.http, 'the HTTP node carried the request');
  await step('06-switched');

  // Test every delay from the server list: the open nodes answer through their upstream proxies.
  await input.go(app.page, '/serverList');
  await waitInPage(() => document.querySelector('.server-list-view__test'));
  await waitInPage(() => !document.querySelector('.delay-text--testing'));
  const beforeDelays = service.tunnels();
  await input.click(app.page, '.server-list-view__test');
  await waitInPage(() =>
    ['HK Socks 01', 'JP Http 02'].every((n) => /^\d+ms$/.test(document.querySelector(`.node-row[data-node="${n}"] .delay-text`)?.innerText.trim() ?? '')),
  );
  await waitInPage(() => !document.querySelector('.delay-text--testing'));
  const afterDelays = service.tunnels();
  assert.ok(afterDelays.http > beforeDelays.http && afterDelays.socks > beforeDelays.socks, JSON.stringify({ beforeDelays, afterDelays }));
  await step('07-delays');
  await input.go(app.page, '/main');

  // Buy a plan from the VIP tab, paid on the provider's page in the browser: the expiry moves.
  const expiryBefore = (await control('GET', '/users/1001')).expire_time_v2;
  await input.click(app.page, '.main-view__item[data-tab="1"]');
  await waitInPage(() => location.pathname === '/shop');
  await waitInPage(() => document.querySelector('[data-list=time] .shop-fragment__plan[data-product="101"]'));
  await step('08-shop');
  await input.click(app.page, '[data-list=time] .shop-fragment__plan[data-product="101"]');
  await waitInPage(() => document.querySelector('.pay-sheet .pay-sheet__pay'));
  await input.click(app.page, '.pay-sheet__pay');
  await waitInPage(() => document.querySelector('.pay-method-sheet [data-pay-type=alipay]'));
  await input.click(app.page, '.pay-method-sheet [data-pay-type=alipay]');
  const [visit] = await waitFor('the payment page in the browser', () => (browsed().length ? browsed() : null), 60000);
  assert.match(visit.address, /\/pages\/pay\?session=/);
  await waitInPage(() => document.querySelector('.common-white-dialog__confirm'));
  await control('POST', '/invoices/pay', {});
  await input.click(app.page, '.common-white-dialog__confirm');
  await waitInPage(() => location.pathname === '/main');
  const expiryAfter = (await control('GET', '/users/1001')).expire_time_v2;
  assert.ok(expiryAfter > expiryBefore, 'the plan moved the expiry');
  await step('09-plan-bought');

  // Upload the logs to the service's storage with an upload address the service hands out.
  const [asked] = (await control('GET', `/journal?path=${encodeURIComponent('/api/user/info')}`)).slice(-1);
  const headers = { ...asked.headers, timestamp: String(Date.now()), 'content-type': 'application/x-www-form-urlencoded' };
  for (const name of ['host', 'content-length', 'connection']) delete headers[name];
  const info = await (await fetch(`${service.url}/api/base/uploadInfo`, { method: 'POST', headers, body: 'suffix=.log.zip' })).json();
  assert.equal(info.ret, 1, JSON.stringify(info));
  const uploaded = await app.callNative('native::core::log::uploadLogs', JSON.stringify(info.data));
  const [upload] = await control('GET', '/uploads');
  assert.equal(uploaded.data, upload.hash, JSON.stringify(uploaded));

  // Sign out from the Mine tab, confirming the question.
  await input.go(app.page, '/main');
  await waitInPage(() => location.pathname === '/main' && document.querySelector('[data-tab="3"]'));
  await input.click(app.page, '[data-tab="3"]');
  await waitInPage(() => document.querySelector('[data-action="sign-out"]'));
  await input.settled(app.page);
  await step('10-mine');
  await input.click(app.page, '[data-action="sign-out"]');
  await waitInPage(() => document.querySelector('.common-white-dialog__confirm'));
  await input.click(app.page, '.common-white-dialog__confirm');
  await waitInPage(() => localStorage.getItem('data_center_self_user_info') === null, null, 60000);
  await waitFor('the core to stop', async () => !(await controllerAnswers(config)), 30000);
  await waitFor('the desktop proxy off', () => proxySetting(home.home, 'mode') === "'none'", 20000);
  await input.click(app.page, '[data-tab="0"]');
  await waitInPage(() => document.querySelector('.plan-box__login'));
  await step('11-signed-out');

  // Quit from the tray.
  await tray.pickFromMenu(icon, QUIT_ITEM);
  assert.deepEqual(await app.waitForExit(30000), { code: 0, signal: null });

  // No secret of the run in any log or in the uploaded archive.
  const found = { ...secrets, controllerSecret: config.secret, token };
  const logs = app.logText();
  const archive = archiveText(Buffer.from(upload.content, 'base64'));
  assert.ok(archive.length > 0 && logs.length > 0);
  const leaks = Object.entries(found).flatMap(([name, value]) => [
    ...(logs.includes(value) ? [`${name} in the logs`] : []),
    ...(archive.includes(value) ? [`${name} in the uploaded archive`] : []),
  ]);
  assert.deepEqual(leaks, []);
});

// Every entry of a ZIP archive as text, one after another.
function archiveText(bytes) {
  const file = path.join(home.home, 'uploaded.zip');
  fs.writeFileSync(file, bytes);
  const script = 'import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1]) as z:\n    for n in z.namelist(): sys.stdout.write(z.read(n).decode("utf-8", "replace"))';
  return execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
}
