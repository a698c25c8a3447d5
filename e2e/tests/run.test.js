'use strict';
// What ./run starts, as a newcomer meets it: the script that runs the installed client with the
// fake service, its nodes and a demo page. It names the demo account and the proxy address,
// the demo account signs in, the page is fetched through the client's proxy, and Ctrl-C or
// quitting the client ends everything the script started with the desktop's proxy settings
// as they were before.
const { test, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { App, makeHome, artifacts, waitFor } = require('../lib/app');
const { coreConfig, controllerAnswers, throughProxy } = require('../lib/core-access');
const { keyfileEnv, gsettings, proxySetting } = require('../lib/gsettings');
const input = require('../lib/page-input');

const runCommand = path.join(__dirname, '..', '..', 'run');

let home;
let app;

afterEach(async () => {
  if (app) fs.writeFileSync(path.join(artifacts, 'run-output.log'), app.output);
  await app?.stop();
  home?.cleanup();
  app = undefined;
});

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

async function startRun() {
  home = makeHome();
  presetDesktopProxy();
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
  return app.output.match(/ a page to fetch through the proxy: (\S+)/)[1];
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

test('the demo account signs in, a page comes through the proxy, and Ctrl-C ends it all', async () => {
  const demoPage = await startRun();
  // The first lines (after the one that says the build is under way) name the demo account
  // and where the proxy will be.
  const lines = app.output.split('\n');
  assert.match(lines[0], /^run: building the client /);
  const account = lines[1].match(/^run: demo account: (\S+) \/ (\S+) /);
  assert.ok(account, lines.slice(0, 3).join('\n'));
  assert.match(lines[2], /^run: proxy address: 127\.0\.0\.1 /);

  await input.passStatement(app.page);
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

  await input.click(app.page, '[data-action=connect]');
  await app.page.waitForFunction(() => document.querySelector('.home-fragment__switch-text')?.textContent.trim() === 'Disconnect', null, { timeout: 60000 });
  const answer = await waitFor('the page through the proxy', async () => {
    const reply = await throughProxy(Number(proxyLine[1]), demoPage).catch(() => undefined);
    return reply?.status === 200 ? reply : undefined;
  }, 30000, 500);
  assert.match(answer.body, /came through the Morvane proxy/);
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
});

test('quitting the client ends the script and its service, with the desktop proxy as before', async () => {
  const demoPage = await startRun();
  await input.passStatement(app.page);
  // The page goes with the client, so no answer comes back.
  const quit = app.callNative('native::util::app::cleanAndExit').catch(() => {});
  const ended = await app.waitForExit(30000);
  await quit;
  assert.deepEqual(ended, { code: 0, signal: null });
  assert.ok(await portClosed(demoPage), 'the demo page is closed');
  assertDesktopProxyAsBefore();
});
