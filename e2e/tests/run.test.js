'use strict';
// What ./run starts, as a newcomer meets it: the script that runs the installed client with the
// fake service, its nodes and a demo page. It names the demo account and the proxy address,
// the demo account signs in, the demo page says whether it came through a node of the fake
// service or directly, and Ctrl-C or quitting the client ends everything the script started
// with the desktop's proxy settings as they were before. A second ./run with the same home
// finds the service again, builds nothing anew and signs in again; one whose service had to move
// to another port still finds it.
const { test, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { App, makeHome, artifacts, buildDir, waitFor } = require('../lib/app');
const { coreConfig, controllerAnswers, throughProxy } = require('../lib/core-access');
const { keyfileEnv, gsettings, proxySetting } = require('../lib/gsettings');
const input = require('../lib/page-input');

const runCommand = path.join(__dirname, '..', '..', 'run');

// One home for both runs, as a user who runs ./run again.
const home = makeHome();
let app;
let runs = 0;
let firstService;

afterEach(async () => {
  if (app) fs.writeFileSync(path.join(artifacts, `run-output-${runs}.log`), app.output);
  await app?.stop();
  app = undefined;
});

after(() => home.cleanup());

// The desktop's proxy as another program left it before the run.
function presetDesktopProxy() {
  gsettings(home.home, 'set', 'org.gnome.system.proxy', 'mode', 'manual');
  gsettings(home.home, 'set', 'org.gnome.system.proxy.http', 'host', 'proxy.corp.test');
  gsettings(home.home, 'set', 'org.gnome.system.proxy.http', 'port', '3128');
}

function assertDesktopProxyAsBefore() {
  assert.equal(proxySetting(home.home, 'mode'), "'manual'");
  assert.equal(proxySetting(home.home, 'host', 'org.gnome.system.proxy.http'), "'proxy.corp.test'");
  assert.equal(proxySetting(home.home, 'port', 'org.gnome.system.proxy.http'), '3128');
}

/** ./run started: the demo page's and the fake service's addresses it printed. */
async function startRun() {
  runs++;
  // ./run itself: its install and build steps find everything in place and only check it.
  // Another checkout's client can take the single-instance port while the build is checked;
  // ours then hands over to it and ends at once, and the run is tried again.
  for (let attempt = 1; ; attempt++) {
    const run = new App(home.home, { command: [runCommand], env: keyfileEnv(home.home), startLimitMs: 300000 });
    try {
      app = await run.start();
      break;
    } catch (error) {
      if (attempt === 5 || !/\napp exists\n/.test(run.output)) throw error;
    }
  }
  await waitFor('the fake service named', () => / a page to fetch through the proxy: (\S+)/.test(app.output), 30000);
  return {
    demoPage: app.output.match(/ a page to fetch through the proxy: (\S+)/)[1],
    service: app.output.match(/run: fake service at (\S+) /)[1],
  };
}

function portClosed(url) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve) => {
    const socket = net.connect({ host: hostname, port: Number(port) });
    socket.once('connect', () => {
      socket.destroy();
      resolve(false);
    });
    socket.once('error', () => resolve(true));
  });
}

/** A later run: past the start-up checks (and the statement, when asked again), alice signs in. */
async function signInAgain() {
  await app.page.waitForFunction(
    () => location.pathname === '/main' || document.querySelector('.common-white-dialog__confirm'),
    null,
    { timeout: 60000 },
  );
  if (await app.page.evaluate(() => location.pathname !== '/main')) await input.passStatement(app.page);
  await input.signIn(app.page, 'alice', 'alice123');
  await app.page.waitForFunction(() => document.querySelector('[data-row=server] .home-fragment__row-value')?.textContent.trim(), null, { timeout: 30000 });
}

async function chooseInServerList(name) {
  await input.go(app.page, '/serverList');
  await app.page.waitForFunction((n) => document.querySelector(`.node-row[data-node="${n}"]`), name, { timeout: 30000 });
  await input.settled(app.page);
  await input.click(app.page, `.node-row[data-node="${name}"]`);
  await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 30000 });
}

// Drawing in software is the client's choice: it does not warn about the OpenGL it left out.
function assertNoDrawingNotices() {
  assert.doesNotMatch(app.output, /Cannot create platform OpenGL context|No suitable graphics backend found/);
}

test('the demo account signs in, the demo page tells the proxy from a direct fetch, and Ctrl-C ends it all', async () => {
  presetDesktopProxy();
  const { demoPage, service } = await startRun();
  firstService = service;
  // The first lines (after the one that says the build is under way) name the demo account
  // and where the proxy will be.
  const lines = app.output.split('\n');
  assert.match(lines[0], /^run: building the client /);
  const account = lines[1].match(/^run: demo account: (\S+) \/ (\S+) /);
  assert.ok(account, lines.slice(0, 3).join('\n'));
  assert.match(lines[2], /^run: proxy address: 127\.0\.0\.1 /);

  await input.passStatement(app.page);
  await input.dismissNotices(app.page);
  // The shipped config.json names no Google project: the sign-in page offers no Google button.
  await input.go(app.page, '/login');
  await app.page.waitForFunction(() => document.querySelector('.login-view .confirm-button'), null, { timeout: 30000 });
  await input.settled(app.page);
  assert.equal(await app.page.evaluate(() => document.querySelectorAll('.login-view__google').length), 0);
  await app.screenshot('run-sign-in-without-google');
  await input.signIn(app.page, account[1], account[2]);
  assert.equal(JSON.parse(await app.page.evaluate(() => localStorage.getItem('data_center_self_user_info'))).account, account[1]);
  await app.page.waitForFunction(() => document.querySelector('[data-row=server] .home-fragment__row-value')?.textContent.trim(), null, { timeout: 30000 });
  await input.dismissNotices(app.page);
  await input.settled(app.page);
  await app.screenshot('run-signed-in-home');

  // The proxy address the script prints once the client chose it is the core's mixed port.
  const proxyLine = await waitFor('the proxy address', () => app.output.match(/run: proxy address: 127\.0\.0\.1:(\d+) /), 60000);
  const dataDir = path.join(home.dataDir, 'data');
  assert.equal(Number(proxyLine[1]), coreConfig(dataDir).mixedPort);

  await chooseInServerList('JP Http 02');
  await input.click(app.page, '[data-action=connect]');
  await app.page.waitForFunction(() => document.querySelector('.home-fragment__switch-text')?.textContent.trim() === 'Disconnect', null, { timeout: 60000 });
  const answer = await waitFor('the page through the proxy', async () => {
    const reply = await throughProxy(Number(proxyLine[1]), demoPage).catch(() => undefined);
    return reply?.status === 200 ? reply : undefined;
  }, 30000, 500);
  assert.match(answer.body, /This page came through the Morvane proxy and the fake service's HTTP node 127\.0\.0\.1:\d+ \(servers? [^)]*"JP Http 02"[^)]*\)\./);
  // Fetched past the proxy, the page says so.
  const direct = await fetch(demoPage).then((reply) => reply.text());
  assert.match(direct, /This page came directly, not through a node of the fake service/);
  // The client points the desktop at its proxy once the core runs.
  await waitFor('the desktop proxy on the client', () =>
    proxySetting(home.home, 'mode') === "'manual'" &&
    proxySetting(home.home, 'host', 'org.gnome.system.proxy.http') === "'127.0.0.1'" &&
    proxySetting(home.home, 'port', 'org.gnome.system.proxy.http') === proxyLine[1], 20000);
  const config = coreConfig(dataDir);
  assert.ok(await controllerAnswers(config));

  // Ctrl-C in the terminal: SIGINT to the whole job.
  process.kill(-app.child.pid, 'SIGINT');
  const ended = await app.waitForExit(30000);
  assert.equal(ended.signal, null);
  assert.match(app.logText(), /signal 2 received, exiting/);
  assert.match(app.logText(), /app clean_and_exit/);
  assert.equal(await controllerAnswers(config), false);
  assert.ok(await portClosed(demoPage), 'the demo page is closed');
  assertDesktopProxyAsBefore();
  assertNoDrawingNotices();
});

test('a second ./run with the same home builds nothing anew, finds the service again and signs in again; quitting ends it', async () => {
  assert.ok(firstService, 'the first run came first');
  const { demoPage, service } = await startRun();
  // Nothing changed since the first run: the web UI was not rebuilt.
  assert.match(fs.readFileSync(path.join(buildDir, 'run-build.log'), 'utf8'), /step 1 of 2, web UI: unchanged, not rebuilt/);
  // The service answers where the client stored it the first time.
  assert.equal(service, firstService);
  // The page got through its start-up checks; the first run's sign-in ended with its service.
  await signInAgain();
  await input.dismissNotices(app.page);
  await input.settled(app.page);
  await app.screenshot('run-second-signed-in-home');

  // The page goes with the client, so no answer comes back.
  const quit = app.callNative('native::util::app::cleanAndExit').catch(() => {});
  const ended = await app.waitForExit(30000);
  await quit;
  assert.deepEqual(ended, { code: 0, signal: null });
  assert.ok(await portClosed(demoPage), 'the demo page is closed');
  assertDesktopProxyAsBefore();
  assertNoDrawingNotices();
});

test('a ./run whose service port is taken moves the service, and the client still finds it', async () => {
  const taken = Number(new URL(firstService).port);
  // Another program on that port, which hangs up on whoever calls.
  const holder = net.createServer((socket) => socket.destroy());
  await new Promise((resolve, reject) => {
    holder.once('error', reject);
    holder.listen(taken, '127.0.0.1', resolve);
  });
  try {
    const { service } = await startRun();
    assert.notEqual(service, firstService);
    assert.match(app.output, new RegExp(`run: port ${taken} of the fake service is taken, so it listens on \\d+ now`));
    // The address stored by the earlier runs fails; the built-in one of config.json answers.
    await signInAgain();
  } finally {
    holder.close();
  }
});
