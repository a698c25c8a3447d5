'use strict';
// When the client cannot go on as it should, the user is told on the desktop:
// a page whose renderer keeps dying, a data or log folder that cannot be made or written.
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {
  App,
  makeHome,
  buildDir,
  environment,
  waitFor,
  waitForSingletonPort,
  mainWindowVisible,
  clientWindowCount,
  closeUntilHidden,
} = require('../lib/app');
const { rendererPids, killRenderers } = require('../lib/process-tree');
const { screenshot } = require('../lib/tray');

const homes = [];
after(() => {
  for (const home of homes) home.cleanup();
});

function newHome() {
  const home = makeHome();
  homes.push(home);
  return home;
}

test('a renderer that keeps dying is given up after three ends in a minute, and the user is told', async () => {
  const home = newHome();
  const app = await new App(home.home).start();
  try {
    await waitFor('the window on screen', () => mainWindowVisible());
    const reloads = () => (app.logText().match(/the page's renderer process .*; loading the page again/g) ?? []).length;
    const gaveUp = /the page's renderer process .*; it ended 3 times within 60 s, so the page is not loaded again/;
    await app.detach();
    for (let end = 1; end <= 3; end++) {
      await waitFor('a renderer', () => rendererPids(app.child.pid).length > 0, 30000);
      const killed = killRenderers(app.child.pid);
      if (end < 3) {
        await waitFor(`reload ${end} in the log`, () => reloads() === end);
        await waitFor('a new renderer', () => rendererPids(app.child.pid).some((pid) => !killed.includes(pid)), 30000);
      }
    }
    await waitFor('the log to tell that the page is given up', () => gaveUp.test(app.logText()));
    await waitFor('the message beside the window', () => clientWindowCount() === 2);
    screenshot('renderer-given-up.png');
    assert.equal(reloads(), 2, 'the third end loads nothing');
    assert.equal(app.exited, null, 'the client goes on: the proxy and the tray still work');
  } finally {
    await app.stop();
  }
});

// Starts the client as `command` ([program, arguments]) and waits until it stops its start with a
// message on the desktop: the picture is kept, the message closed, and the status and output given.
async function startStoppedWithAMessage(home, command, picture) {
  await waitForSingletonPort();
  const child = spawn(command[0], command[1], { env: environment(home.home, 0), stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  let exitCode;
  child.on('exit', (code) => (exitCode = code));
  try {
    await waitFor('the message on the desktop', () => mainWindowVisible(), 30000);
    screenshot(picture);
    assert.equal(clientWindowCount(), 1, 'only the message: the window never came up');
    // A close sent while the message is still being mapped can be lost: ask again until it goes.
    await closeUntilHidden();
    await waitFor('the client to end once the message is closed', () => exitCode !== undefined, 15000);
    return { exitCode, output };
  } finally {
    child.kill('SIGKILL');
  }
}

const executable = path.join(buildDir, 'bin', 'morvane');

test('a log folder that cannot be written stops the start, naming the folder on the desktop and the terminal', async () => {
  const home = newHome();
  const logDir = path.join(home.dataDir, 'data', 'log');
  fs.mkdirSync(logDir, { recursive: true, mode: 0o700 });
  // Root writes through any mode bits: there the folder is mounted read-only in a namespace of the client's own.
  const command =
    process.getuid() === 0
      ? ['unshare', ['-m', 'sh', '-c', 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$2"', 'sh', logDir, executable]]
      : [executable, []];
  if (process.getuid() !== 0) fs.chmodSync(logDir, 0o500);
  try {
    const { exitCode, output } = await startStoppedWithAMessage(home, command, 'log-folder-failed.png');
    assert.equal(exitCode, 1);
    assert.match(output, new RegExp(`error while running the application: the log folder "${logDir}" cannot be written: `));
  } finally {
    if (process.getuid() !== 0) fs.chmodSync(logDir, 0o700);
  }
});

test('a data folder that cannot be created stops the start, naming it on the desktop and the terminal', async () => {
  const home = newHome();
  // A file where the application's folder of data should be: no folder can be made below it, as root neither.
  fs.mkdirSync(path.dirname(home.dataDir), { recursive: true });
  fs.writeFileSync(home.dataDir, 'not a folder');
  const { exitCode, output } = await startStoppedWithAMessage(home, [executable, []], 'data-folder-failed.png');
  assert.equal(exitCode, 1);
  const dataDir = path.join(home.dataDir, 'data');
  assert.match(output, new RegExp(`error while running the application: failed to create directory "${dataDir}/app/temp": `));
});
