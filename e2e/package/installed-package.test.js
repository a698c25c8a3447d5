'use strict';
// The client as its Debian package installs it (scripts/test-steps/package installs the package
// before and purges it after): /usr/bin/morvane started against the fake service the package was
// built for, signed in and connected through its page, traffic through the chosen node, and ended
// through its exit path.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { App, buildDir, makeHome, waitFor } = require('../lib/app');
const { coreConfig, waitForSelectedNode, throughProxy, startTarget } = require('../lib/core-access');
const { click, go, settled, passStatement, signIn } = require('../lib/page-input');

const command = '/usr/bin/morvane';
const installation = '/usr/lib/morvane';
const desktopEntry = '/usr/share/applications/morvane.desktop';
const CHOSEN = 'JP Http 02';
const installedVersion = () => execFileSync('dpkg-query', ['-W', '-f=${Version}', 'morvane'], { encoding: 'utf8' });

let service;
let target;
let home;
let app;

// "Key=value" lines of a desktop entry's main group.
function desktopKeys(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n').filter((line) => /^[A-Za-z-]+=/.test(line));
  return Object.fromEntries(lines.map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
}

// The cores' process ids, from the pid files the client keeps with the user's data.
function corePids(dataDir) {
  return ['clash.pid', 'clash_extra.pid'].map((file) => Number(fs.readFileSync(path.join(dataDir, file), 'utf8')));
}

const running = (pid) => fs.existsSync(`/proc/${pid}`);

// The processes whose program or arguments lie in the installation: the client, and a core until
// it names itself "core" (which replaces its arguments).
function installationProcesses() {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).flatMap((pid) => {
    try {
      const exe = fs.readlinkSync(`/proc/${pid}/exe`);
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      return [exe, ...args].some((part) => part.startsWith(`${installation}/`)) ? [{ pid: Number(pid), exe, args }] : [];
    } catch {
      return [];
    }
  });
}

before(async () => {
  // The package's installation names the service it was built for; the fake service is started
  // there (this test runs in a network namespace of its own, so the port is free).
  const config = JSON.parse(fs.readFileSync(path.join(installation, '_up_', 'assets', 'config.json'), 'utf8'));
  const apiServer = config.serverConfig?.data?.apiServer;
  assert.match(apiServer ?? '', /^http:\/\/127\.0\.0\.1:\d+$/, 'the package was built against the fake service');
  const { startDefaultService } = await import('../../scripts/lib/default-service.mjs');
  service = await startDefaultService({ ports: { service: Number(new URL(apiServer).port) } });
  assert.equal(service.url, apiServer);
  target = await startTarget();
  home = makeHome();
  // Auto-start on from the first start: the client writes its entry at start-up.
  fs.mkdirSync(path.join(home.dataDir, 'data'), { recursive: true });
  fs.writeFileSync(
    path.join(home.dataDir, 'data', 'setting.yaml'),
    'system_proxy_bypass: localhost;127.*;192.168.*;<local>\nenable_auto_launch: true\nenable_silent_start: false\nwindow_position:\n  x: null\n  y: null\n',
  );
  app = await new App(home.home, { command: [command] }).start();
});

after(async () => {
  await app?.stop();
  await service?.stop();
  await target?.close();
  home?.cleanup();
});

test('the command starts the installed program, whose window and auto-start entry match the menu entry', async () => {
  assert.equal(fs.readlinkSync(`/proc/${app.child.pid}/exe`), path.join(installation, 'morvane'));
  const folders = JSON.parse((await app.callNative('native::path::dirs')).data);
  assert.equal(folders.assetsDir, path.join(installation, '_up_', 'assets'));
  assert.ok(folders.dataDir.startsWith(home.home), folders.dataDir);

  // The dock groups a window with the menu entry whose StartupWMClass is the window's class.
  const menu = desktopKeys(desktopEntry);
  assert.equal(menu.Exec, 'morvane');
  const windows = await waitFor('the window', () => {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Morvane$'], { encoding: 'utf8' }).split('\n').filter(Boolean);
    } catch {
      return undefined;
    }
  }, 30000);
  const wmClass = execFileSync('xprop', ['-id', windows[0], 'WM_CLASS'], { encoding: 'utf8' });
  assert.match(wmClass, new RegExp(`= "morvane", "${menu.StartupWMClass}"$`, 'm'));

  // The auto-start entry starts the package's command, named and drawn as the menu entry.
  const autostart = path.join(home.home, 'config', 'autostart', 'morvane.desktop');
  await waitFor('the auto-start entry', () => fs.existsSync(autostart), 30000);
  const entry = desktopKeys(autostart);
  assert.deepEqual(
    { Exec: entry.Exec, Name: entry.Name, Icon: entry.Icon, StartupWMClass: entry.StartupWMClass },
    { Exec: `"${command}"`, Name: menu.Name, Icon: menu.Icon, StartupWMClass: menu.StartupWMClass },
  );
  execFileSync('desktop-file-validate', [autostart]);
});

test('signs in through the page and connects: traffic goes through the chosen node', async () => {
  const page = app.page;
  await passStatement(page);
  await signIn(page, 'alice', 'alice123');
  await settled(page);
  await app.screenshot('package-signed-in');

  await go(page, '/serverList');
  await page.waitForFunction((name) => document.querySelector(`.node-row[data-node="${name}"]`), CHOSEN, { timeout: 30000 });
  await settled(page);
  await click(page, `.node-row[data-node="${CHOSEN}"]`);
  await page.waitForFunction(() => location.pathname === '/main', null, { timeout: 30000 });
  // The signed-in user's servers have reached the core's configuration.
  const dataDir = JSON.parse((await app.callNative('native::path::dirs')).data).dataDir;
  await waitFor('the servers in the core configuration', () => coreConfig(dataDir).text.includes(CHOSEN), 60000);
  await click(page, '[data-action=connect]');
  await page.waitForFunction(() => document.querySelector('.home-fragment__switch-text')?.textContent.trim() === 'Disconnect', null, {
    timeout: 60000,
  });
  await settled(page);
  await app.screenshot('package-connected');

  // The running core is the package's stand-in core: its launcher runs the system's node on the
  // bundle, and the core then names itself "core" (in place of its arguments).
  const [mainCore] = corePids(dataDir);
  assert.equal(fs.readlinkSync(`/proc/${mainCore}/exe`), fs.realpathSync('/usr/bin/node'));
  const args = fs.readFileSync(`/proc/${mainCore}/cmdline`, 'utf8');
  assert.ok(args.includes(path.join(installation, 'standin-core.mjs')) || args.startsWith('core'), args);
  const config = coreConfig(dataDir);
  await waitForSelectedNode(config, CHOSEN);
  const tunnels = service.tunnels().http;
  assert.deepEqual(await throughProxy(config.mixedPort, `http://127.0.0.2:${target.port}/through-the-package`), { status: 200, body: 'reached' });
  assert.deepEqual(target.seen, ['/through-the-package']);
  assert.ok(service.tunnels().http > tunnels, `tunnels of the HTTP node: ${tunnels} -> ${service.tunnels().http}`);
});

test('quitting ends the client and its cores', async () => {
  const dataDir = JSON.parse((await app.callNative('native::path::dirs')).data).dataDir;
  const cores = corePids(dataDir);
  assert.ok(cores.every(running), `cores ${cores} run`);
  await app.callNative('native::util::app::cleanAndExit', undefined, 5000).catch(() => {});
  const { code } = await app.waitForExit(30000);
  assert.equal(code, 0);
  await waitFor('no process of the installation', () => installationProcesses().length === 0 && !cores.some(running), 15000);
});

// Only a real administrator can install packages here (a user namespace's root cannot).
function mayInstallPackages() {
  try {
    fs.accessSync('/var/lib/dpkg/lock', fs.constants.W_OK);
    return true;
  } catch {
    return false;
  }
}

// The installed package again, one version up: what the service offers as the upgrade.
function newerPackage(folder) {
  const installed = installedVersion();
  const [major, minor, patch] = installed.split('.').map(Number);
  const version = `${major}.${minor}.${patch + 1}`;
  const tree = path.join(folder, 'tree');
  const deb = path.join(folder, `morvane_${version}.deb`);
  const current = fs.readdirSync(buildDir).find((name) => name.startsWith(`morvane_${installed}_`) && name.endsWith('.deb'));
  execFileSync('dpkg-deb', ['--raw-extract', path.join(buildDir, current), tree]);
  const control = path.join(tree, 'DEBIAN', 'control');
  fs.writeFileSync(control, fs.readFileSync(control, 'utf8').replace(/^Version: .*$/m, `Version: ${version}`));
  execFileSync('dpkg-deb', ['--root-owner-group', '-Zgzip', '-z1', '--build', tree, deb], { stdio: 'ignore' });
  fs.rmSync(tree, { recursive: true });
  return { version, deb };
}

test('an upgrade installs the service\'s newer package and quits', { skip: !mayInstallPackages() && 'installing a package needs root' }, async () => {
  const newer = newerPackage(home.home);
  const upload = await fetch(`${service.control}/files/installer/morvane_${newer.version}_amd64.deb`, {
    method: 'PUT',
    body: fs.readFileSync(newer.deb),
  });
  const installer = await upload.json();
  const patched = await fetch(`${service.control}/world`, {
    method: 'PATCH',
    body: JSON.stringify({
      serverConfig: { version: { linux: { versionName: newer.version, must: false, downloadUrls: [installer.url], content: 'Newer.' } } },
    }),
  });
  assert.ok(upload.ok && patched.ok);

  // The start-up's version check offers the upgrade; one confirm downloads, checks and installs it.
  await app.stop();
  app = await new App(home.home, { command: [command] }).start();
  await app.page.waitForFunction(() => document.querySelector('.upgrade-dialog__confirm'), null, { timeout: 60000 });
  await app.screenshot('package-upgrade');
  await click(app.page, '.upgrade-dialog__confirm');
  const { code } = await app.waitForExit(240000);
  assert.equal(code, 0);
  assert.equal(installedVersion(), newer.version);
});
