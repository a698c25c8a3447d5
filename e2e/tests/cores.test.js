'use strict';
// The cores never outlive their client: a client killed outright takes its cores with it, and
// a core that an earlier run left behind (named by its pid file) is ended at the next start.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { App, makeHome, waitFor, installedExecutable } = require('../lib/app');
const { startServiceForInstallation, sendNodesConfig } = require('../lib/installed-service');
const { processTree, readProc } = require('../lib/process-tree');

// Ended: no longer listed, or a zombie nobody has reaped yet.
function ended(pid) {
  const stat = readProc(pid, 'stat');
  return stat === null || /^[ZX]$/.test(stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3));
}

test('a client killed with SIGKILL leaves no core of it running', async (t) => {
  const service = await startServiceForInstallation();
  const home = makeHome();
  let app;
  t.after(async () => {
    await app?.stop();
    await service.stop();
    home.cleanup();
  });
  app = await new App(home.home, { installed: true }).start();

  assert.deepEqual(await sendNodesConfig(app, service), {});
  assert.deepEqual(await app.callNative('native::clash::core::start'), {});
  // The main core and the extra one that measures delays.
  const cores = await waitFor('both cores running', () => {
    const found = processTree(app.child.pid).filter((entry) => entry.kind === 'cores');
    return found.length === 2 ? found.map((entry) => entry.pid) : undefined;
  }, 30000);
  await app.screenshot('cores-running');
  // The core's lines keep the level they state.
  await waitFor('the main core\'s first line', () => app.logText().includes('[clash]: level=info msg="starting with'), 20000);
  assert.match(app.logText(), / INFO \[app::clash::core\] - \[clash\]: level=info msg="starting with/);

  app.child.kill('SIGKILL');
  assert.deepEqual(await app.waitForExit(), { code: null, signal: 'SIGKILL' });
  await waitFor(`the cores ${cores.join(', ')} to end with their client`, () => cores.every(ended), 1000, 50);
});

test('a core an earlier run left behind is ended at the next start, and the log says so', async (t) => {
  const home = makeHome();
  let app;
  let leftover;
  t.after(async () => {
    leftover?.kill('SIGKILL');
    await app?.stop();
    home.cleanup();
  });
  const dataDir = path.join(home.dataDir, 'data');
  fs.mkdirSync(dataDir, { recursive: true });
  // The core of a run that was killed before cores ended with their client.
  const coreHome = path.join(home.home, 'leftover');
  fs.mkdirSync(coreHome);
  fs.writeFileSync(path.join(coreHome, 'config.yaml'), 'mode: rule\n');
  leftover = spawn(path.join(path.dirname(installedExecutable), 'core'), ['-d', coreHome, '-f', path.join(coreHome, 'config.yaml')], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const leftoverEnded = new Promise((resolve) => leftover.on('exit', (code, signal) => resolve({ code, signal })));
  let said = '';
  leftover.stdout.on('data', (chunk) => (said += chunk));
  // Its first line comes once it has named itself "core": the launcher hands over to an
  // interpreter, which is a core by that name only.
  await waitFor('the leftover core to run', () => said.includes('msg="starting with'), 20000);
  assert.equal(readProc(leftover.pid, 'comm').trim(), 'core');
  fs.writeFileSync(path.join(dataDir, 'clash.pid'), String(leftover.pid));

  app = await new App(home.home, { installed: true }).start();
  await waitFor('the leftover core to be ended', () => app.logText().includes('[app::clash::core] - kill old clash process'), 20000);
  assert.deepEqual(await leftoverEnded, { code: null, signal: 'SIGKILL' });
  // The extra core had no pid file: that outcome is logged as well.
  assert.match(app.logText(), /\[app::clash::core_extra\] - no core of an earlier run to end: .*clash_extra\.pid does not exist/);
  // Its first configuration is written before it starts and is not reloaded into a core that is not there.
  await waitFor('the extra core to listen', () => app.logText().includes('[clash extra]: level=info msg="controller listening'), 20000);
  // (The page's own first update may come while the extra core still starts, on a busy machine:
  // its reload then fails and is logged, which is not what this looks at.)
  const log = app.logText();
  const pageUpdate = log.indexOf('name: "native::clash::config::updateConfig"');
  assert.doesNotMatch(pageUpdate < 0 ? log : log.slice(0, pageUpdate), /ERROR \[app::clash::config::manager_extra\]/);
  await app.screenshot('cores-after-leftover');
});
