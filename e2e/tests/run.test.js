'use strict';
// What ./run starts, as a newcomer meets it: the script that runs the installed client with the
// fake service, its nodes and a demo page. It names the demo account and the proxy address,
// the demo account signs in, the demo page says whether it came through a node of the fake
// service or directly, and Ctrl-C or quitting the client ends everything the script started
// with the desktop's proxy settings as they were before. A second ./run with the same home
// finds the service again, builds nothing anew and is still signed in; a ./run while a client
// runs shows that client's window and changes nothing; one whose service had to move to another
// port still finds it. Asked for its usage, or without a display, ./run says so and builds nothing.
const { test, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const {
  App, makeHome, artifacts, buildDir, environment, waitFor, within, closeUntilHidden, mainWindowVisible,
} = require('../lib/app');
const { coreConfig, controller, controllerAnswers, throughProxy } = require('../lib/core-access');
const { keyfileEnv, gsettings, proxySetting } = require('../lib/gsettings');
const input = require('../lib/page-input');

const runCommand = path.join(__dirname, '..', '..', 'run');
const buildLog = path.join(buildDir, 'run-build.log');
const keptPortsFile = path.join(buildDir, 'run-ports.json');
const installedConfig = path.join(buildDir, 'app', '_up_', 'assets', 'config.json');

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
  // ./run or the client then hands over to it and ends at once, and the run is tried again.
  for (let attempt = 1; ; attempt++) {
    const run = new App(home.home, { command: [runCommand], env: keyfileEnv(home.home), startLimitMs: 300000 });
    try {
      app = await run.start();
      break;
    } catch (error) {
      if (attempt === 5 || !/\napp exists\n|^run: a client is running already/m.test(run.output)) throw error;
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

/** What this run's build wrote to the build log (each run appends its own part). */
function lastBuildOutput() {
  const log = fs.readFileSync(buildLog, 'utf8');
  return log.slice(log.lastIndexOf("==> ./run's build"));
}

/**
 * A later run: past the start-up checks (and the statement, when asked again) alice is signed in
 * without signing in: the plan box shows her plan, and the service took the session the page kept.
 */
async function assertStillSignedIn(service) {
  await app.page.waitForFunction(
    () => location.pathname === '/main' || document.querySelector('.common-white-dialog__confirm'),
    null,
    { timeout: 60000 },
  );
  if (await app.page.evaluate(() => location.pathname !== '/main')) await input.passStatement(app.page);
  await app.page.waitForFunction(
    () => /^Expires /.test(document.querySelector('.plan-box__line')?.textContent.trim() ?? '') && !document.querySelector('.plan-box__login'),
    null,
    { timeout: 60000, what: 'the plan box with alice\'s plan' },
  );
  const journal = await (await fetch(`${service}/_control/journal?path=/api/user/info`)).json();
  assert.ok(journal.some((entry) => entry.userId === 1001 && entry.answer.ret === 1), 'the service answered the kept session');
  assert.equal(JSON.parse(await app.page.evaluate(() => localStorage.getItem('data_center_self_user_info'))).account, 'alice');
}

/** ./run with these arguments and the test home, to its end (it is expected to end by itself). */
async function runToItsEnd(args, change = {}) {
  const env = { ...environment(home.home, 0, keyfileEnv(home.home)), ...change };
  for (const name of Object.keys(change)) if (change[name] === undefined) delete env[name];
  const child = spawn(runCommand, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const ended = new Promise((resolve) => child.on('exit', (code) => resolve({ code, output })));
  const result = await within(ended, 120000);
  if (!result) {
    process.kill(-child.pid, 'SIGKILL');
    throw new Error(`./run ${args.join(' ')} did not end by itself:\n${output}`);
  }
  return result;
}

/** The files a run keeps for the next, with their times of change. */
function keptFiles() {
  return Object.fromEntries([keptPortsFile, installedConfig, buildLog].map((file) => [file, {
    text: fs.readFileSync(file, 'utf8'),
    changed: fs.statSync(file).mtimeMs,
  }]));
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
  // The page selects the chosen node once the core runs; until then the core's first node carries.
  await waitFor('the chosen node selected in the running core', async () =>
    (await controller(coreConfig(dataDir), '/proxies/PROXY').catch(() => undefined))?.body.now === 'JP Http 02', 60000);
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

test('a second ./run with the same home builds nothing anew, finds the service again and is still signed in; a ./run meanwhile shows its window and changes nothing', async () => {
  assert.ok(firstService, 'the first run came first');
  const { demoPage, service } = await startRun();
  // Nothing changed since the first run: the web UI was not rebuilt.
  assert.match(lastBuildOutput(), /step 1 of 2, web UI: unchanged, not rebuilt/);
  // The service answers where the client stored it the first time, and kept alice's session.
  assert.equal(service, firstService);
  await assertStillSignedIn(service);
  await input.dismissNotices(app.page);
  await input.settled(app.page);
  await app.screenshot('run-second-signed-in-home');

  // With the window closed to the tray, ./run again: it shows the running client's window, and
  // starts, builds and rewrites nothing.
  await closeUntilHidden();
  const before = keptFiles();
  const again = await runToItsEnd([]);
  assert.equal(again.code, 0, again.output);
  assert.match(again.output, /^run: a client is running already: its window is shown, and nothing was built, started or changed\./);
  assert.doesNotMatch(again.output, /building the client|fake service at|is taken/);
  await waitFor('the window back on screen', () => mainWindowVisible(), 20000);
  await app.screenshot('run-shown-by-another-run');
  assert.deepEqual(keptFiles(), before);
  assert.equal(app.exited, null);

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
    // The address stored by the earlier runs fails; the built-in one of config.json answers, and
    // the service kept alice's session while it moved.
    await assertStillSignedIn(service);
  } finally {
    holder.close();
  }
});

test('./run asked for its usage, given an unknown option, or without a display says so and builds nothing', async () => {
  const cases = [
    { args: ['--help'], code: 0, says: /^Usage: \.\/run \[--server-config URL .*\n(.*\n)*  -h, --help +print this and end\n/ },
    { args: ['--serverconfig', 'x'], code: 2, says: /^run: Unknown option '--serverconfig'.* \(\.\/run --help tells what it takes\)\n$/ },
    {
      args: [],
      change: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined },
      code: 1,
      says: /^run: there is no display to open the client's window on \(neither DISPLAY nor WAYLAND_DISPLAY is set\)\. .*xvfb-run -a \.\/run\n$/,
    },
  ];
  for (const { args, change, code, says } of cases) {
    const before = fs.statSync(buildLog).size;
    const result = await runToItsEnd(args, change);
    assert.equal(result.code, code, result.output);
    assert.match(result.output, says);
    assert.equal(fs.statSync(buildLog).size, before, `./run ${args.join(' ')} built nothing`);
  }
});
