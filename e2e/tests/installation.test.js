'use strict';
// The installed client as ./run builds and starts it: the web UI packed in,
// pointed at the fake service with its upstream nodes, driven through its
// page over the engine's remote-debugging port.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { App, makeHome, artifacts, waitFor, installedExecutable } = require('../lib/app');
const { startServiceForInstallation, sendNodesConfig } = require('../lib/installed-service');
const { processTree, mappedFiles, rendererPids, killRenderers } = require('../lib/process-tree');

let home;
let app;
let service;

before(async () => {
  service = await startServiceForInstallation();
  home = makeHome();
  app = await new App(home.home, { installed: true }).start();
});

after(async () => {
  await app?.stop();
  await service?.stop();
  home?.cleanup();
});

test('the web UI passes its start-up without a failure alert', async () => {
  // Announcing the page's creation is the last step of the page's start-up.
  await waitFor('the page to announce itself', () => app.logText().includes('name: "native::event::app::created"'), 60000);
  // Vue marks the element it mounted the application on.
  await app.page.waitForFunction(() => Boolean(document.querySelector('#app')?.__vue_app__), null, { timeout: 20000 });
  fs.mkdirSync(artifacts, { recursive: true });
  await app.page.screenshot({ path: path.join(artifacts, 'installed-start.png') });
  const log = app.logText();
  assert.ok(!log.includes('InitModule failed'), log);
  // The folders the start reads come with the page's document, not by a round trip each.
  assert.doesNotMatch(log, /name: "native::path::dirs"/);
});

test('the start-up chain finds the service through config.json and opens the main screen', async () => {
  // The first start's statement, then the version check (the enciphered address list of
  // config.json), the service's configuration and the main screen.
  // Playwright's own click checks need a newer engine than this one: the page clicks itself.
  await app.page.waitForFunction(() => document.querySelector('.common-white-dialog__confirm'), null, { timeout: 30000 });
  await app.page.evaluate(() => document.querySelector('.common-white-dialog__confirm').click());
  await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 60000 });
  await app.page.waitForTimeout(1000);
  await app.page.screenshot({ path: path.join(artifacts, 'installed-main.png') });
  const journal = await (await fetch(`${service.control}/journal`)).json();
  const paths = journal.map((entry) => entry.path);
  assert.ok(paths.some((p) => p.startsWith('/server-config/')), paths.join(' '));
  assert.ok(paths.includes('/api/base/config'), paths.join(' '));
  assert.deepEqual(journal.flatMap((entry) => entry.problems ?? []), []);
});

test('the window is drawn in software: no GPU process and no OpenGL driver in the process tree', () => {
  // Where there is no GPU, an OpenGL driver is a software rasteriser that
  // redraws the still window on every frame and costs tens of MB in each process.
  const tree = processTree(app.child.pid);
  assert.ok(tree.some((entry) => entry.kind === 'engine: renderer'), JSON.stringify(tree));
  assert.deepEqual(tree.filter((entry) => entry.kind === 'engine: gpu-process'), []);
  const drivers = tree.flatMap(({ pid, kind }) =>
    mappedFiles(pid)
      .filter((file) => /_dri\.so|libGLX_mesa|libEGL_mesa|libgallium|libLLVM/.test(file))
      .map((file) => `${kind}: ${file}`),
  );
  assert.deepEqual(drivers, []);
});

test('native methods answer the page', async () => {
  const dirs = await app.callNative('native::path::dirs');
  const folders = JSON.parse(dirs.data);
  assert.deepEqual(Object.keys(folders), ['cacheDir', 'tempDir', 'dataDir', 'assetsDir', 'downloadDir', 'installDir']);
  assert.equal(folders.assetsDir, path.join(path.dirname(installedExecutable), '_up_', 'assets'));
  assert.ok(folders.dataDir.startsWith(home.home), folders.dataDir);

  assert.deepEqual(await app.callNative('native::utils::string::string2bytes', 'abc'), { data: '[97,98,99]' });
  assert.deepEqual(await app.callNative('native::e2e::absent'), { error: 'Method not found' });
  assert.deepEqual(await app.callNative('native::utils::string::string2bytes', 5), {
    error: 'Wrong param type. Expect: String, get: Number(5.0)',
  });
  const before = Date.now();
  const now = await app.callNative('native::core::system::currentTimeMillis');
  assert.equal(typeof now.data, 'number');
  assert.ok(now.data >= before - 1000 && now.data <= Date.now() + 1000, String(now.data));
});

test('a started core is announced to the page, which answers through native_callback', async () => {
  assert.deepEqual(await sendNodesConfig(app, service), {});
  assert.deepEqual(await app.callNative('native::clash::config::isConfigValid'), { data: true });
  assert.deepEqual(await app.callNative('native::clash::core::start'), {});
  const call = await waitFor('the call of the page', () =>
    app.logText().match(/n2j wrapper: CallWrapper \{ callback_id: (\d+), name: "app::event::clash::startRunning" \}/),
  );
  await waitFor('the page\'s answer', () => app.logText().includes(`on_n2j_callback wrapper: DataWrapper { callback_id: ${call[1]},`));
  assert.deepEqual(await app.callNative('native::clash::core::stop'), {});
});

test('a renderer that dies is replaced: the page loads again and comes back to the main screen', async () => {
  await app.detach();
  const killed = killRenderers(app.child.pid);
  assert.ok(killed.length > 0, 'the client has a renderer');
  await waitFor('the log to tell why the page loads again', () =>
    /\[app::shell::renderer_watch\] - the page's renderer process .*; loading the page again/.test(app.logText()),
  );
  await waitFor('a new renderer', () => rendererPids(app.child.pid).some((pid) => !killed.includes(pid)), 30000);
  await app.attach();
  await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 60000 });
  await app.page.waitForTimeout(1000);
  await app.screenshot('installed-main-after-renderer-died');
  // The bridge of the new page answers, and the client never left.
  assert.deepEqual(await app.callNative('native::utils::string::string2bytes', 'abc'), { data: '[97,98,99]' });
  assert.equal(app.exited, null);
});

test('cleanAndExit ends the client with status 0 and no answer', async () => {
  const answer = app.callNative('native::util::app::cleanAndExit', undefined, 30000).catch(() => 'page gone');
  const exited = await app.waitForExit(30000);
  assert.deepEqual(exited, { code: 0, signal: null });
  assert.equal(await answer, 'page gone', 'the page got no answer');
});
