'use strict';
// Idle CPU and memory of the installed client (the web UI packed in) as a user has it: started
// against the fake service as ./run does, its first-start statement confirmed, connected (the
// main core started with the service's two nodes, so both cores and the traffic stream run).
// Beside it, in the same run, the floor: the bare page program with the client's own engine
// settings (bench_bare_page), the same environment and window size.
//
// CPU, in per cent of one core, of the client and its engine processes (the cores, test peers,
// apart), over a quiet stretch each:
//   homeUntouched   - the home tab as it opens, nobody touching it (its gift, banners, notices move);
//   stillConnected  - the last tab, where nothing moves, while connected;
//   hiddenFromTab   - the window closed to the tray from that tab;
//   hiddenFromHome  - the window closed to the tray from the home tab;
//   hiddenDisconnected - still hidden, the main core stopped: no traffic reaches the client.
// Beside each, the client process's wake-ups per second, by thread (goal when hidden: at most one a
// second of its own, which the disconnected stretch shows).
// Memory: the proportional set size (PSS) of the processes, and their pages counted once as if
// they ran alone (PSS shares library pages with every other client on the machine, so it moves
// with what else runs; the second, "alone", does not and is the figure of record), the client's
// beside the bare page's. A figure taken while the machine's load was over 2 says so.
// Both pages are driven up to the memory figures through a bare debugger connection
// (lib/page-debugger.js), which leaves nothing in them: the test browser's helper scripts stay in
// a page's script heap, more of them the more the page is driven. The connection that drives the
// page is closed before each quiet stretch (it would wake the page, and it keeps a page visible).
// MORVANE_BENCH_IDLE_SECONDS shortens the stretches.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { App, makeHome, waitFor, sleep, closeUntilHidden, runToEnd, mainWindowVisible, artifacts, buildDir, environment, freePort } =
  require('../lib/app');
const { startServiceForInstallation, updateConfigParam } = require('../lib/installed-service');
const { processTree, pssKb, uniqueKb, threadSleeps } = require('../lib/process-tree');
const { connectPageDebugger } = require('../lib/page-debugger');

const quietSeconds = Number(process.env.MORVANE_BENCH_IDLE_SECONDS || 60);
const ticksPerSecond = 100; // USER_HZ on Linux
const barePage = path.join(buildDir, 'bin', 'bench_bare_page');
const load = () => +os.loadavg()[0].toFixed(1);
const mb = (kb) => (kb === null ? null : +(kb / 1024).toFixed(1));
const isCore = (entry) => entry.kind === 'cores';
// A figure taken while the machine's load was over 2 says so.
const busyLoad = 2;
const busy = (loads) =>
  Math.max(...[loads].flat()) > busyLoad ? { note: `load over ${busyLoad} while measured: the figure is disturbed` } : {};

// PSS per kind of process, the PSS and the pages counted once of all but the cores, and the cores apart.
function memory(rootPid) {
  const tree = processTree(rootPid);
  const byKind = {};
  for (const { pid, kind } of tree) byKind[kind] = mb((byKind[kind] ?? 0) * 1024 + pssKb(pid));
  const own = tree.filter((entry) => !isCore(entry));
  return {
    pssMb: mb(own.reduce((sum, { pid }) => sum + pssKb(pid), 0)),
    aloneMb: mb(uniqueKb(own.map(({ pid }) => pid))),
    pssByKindMb: byKind,
  };
}

// Wake-ups per second of the client's threads over a stretch, in all and by thread name (threads of
// one name summed), from how often each thread went to sleep; threads that did not wake are left out.
function wakeupsPerSecond(before, after, elapsed) {
  const slept = new Map(before.map((t) => [t.tid, t.sleeps]));
  const byThread = {};
  let total = 0;
  for (const thread of after) {
    const woke = thread.sleeps - (slept.get(thread.tid) ?? 0);
    if (woke <= 0) continue;
    total += woke;
    byThread[thread.name] = (byThread[thread.name] ?? 0) + woke;
  }
  const perSecond = (count) => +(count / elapsed).toFixed(2);
  return { total: perSecond(total), byThread: Object.fromEntries(Object.entries(byThread).map(([name, n]) => [name, perSecond(n)])) };
}

// How often the client process woke over the given seconds: its threads' sleeps are counted every
// 20 ms, and a step in which any thread woke counts once (a chain of threads that wake one another,
// as a timer that posts to the main thread, is one wake-up of the process).
async function wakeMoments(rootPid, seconds) {
  const stepMs = 20;
  const total = () => threadSleeps(rootPid).reduce((sum, thread) => sum + thread.sleeps, 0);
  let last = total();
  let moments = 0;
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    await sleep(stepMs);
    const now = total();
    if (now !== last) moments++;
    last = now;
  }
  return moments;
}

// CPU of the tree over the given seconds, in per cent of one core: all but the cores, per kind, and the cores;
// and the client process's wake-ups per second, with its threads' wake-ups by thread (their causes).
async function cpuOver(rootPid, seconds) {
  const loadBefore = load();
  const before = new Map(processTree(rootPid).map((entry) => [entry.pid, entry.ticks]));
  const sleepsBefore = threadSleeps(rootPid);
  const start = process.hrtime.bigint();
  const moments = await wakeMoments(rootPid, seconds);
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  const clientWakeups = { perSecond: +(moments / elapsed).toFixed(2), threads: wakeupsPerSecond(sleepsBefore, threadSleeps(rootPid), elapsed) };
  const byKind = {};
  let own = 0;
  for (const entry of processTree(rootPid)) {
    const used = entry.ticks - (before.get(entry.pid) ?? 0);
    byKind[entry.kind] = (byKind[entry.kind] ?? 0) + used;
    if (!isCore(entry)) own += used;
  }
  const percent = (ticks) => +((100 * ticks) / ticksPerSecond / elapsed).toFixed(2);
  const loadAverage1m = [loadBefore, load()];
  return {
    percentOfOneCore: percent(own),
    byKindPercent: Object.fromEntries(Object.entries(byKind).map(([kind, ticks]) => [kind, percent(ticks)])),
    clientWakeupsPerSecond: clientWakeups,
    seconds: +elapsed.toFixed(1),
    loadAverage1m,
    ...busy(loadAverage1m),
  };
}

// The bare page with the client's settings, settled on screen like the client.
async function bareMemory() {
  const home = makeHome();
  const debugPort = await freePort();
  const child = spawn(barePage, [], { env: environment(home.home, debugPort), stdio: 'ignore' });
  try {
    const page = await waitFor('the bare page', () => connectPageDebugger(debugPort));
    await waitFor('the bare page to load', () => page.evaluate(() => performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0));
    page.close();
    await sleep(10000);
    const loadAverage1m = load();
    return { ...memory(child.pid), loadAverage1m, ...busy(loadAverage1m) };
  } finally {
    child.kill('SIGKILL');
    home.cleanup();
  }
}

// Taps through dialogs (the daily notice, the statement) until the tab is shown with none over
// it, once a second: the notice pops up once a day, the quiet screen is the one behind it. The
// home tab has settled once its notices are in (the day's pop-up comes with them).
async function showTab(app, index) {
  await waitFor(`tab ${index}`, () =>
    app.page.evaluate((tab) => {
      const dialog = document.querySelector('.notice-dialog__confirm') ?? document.querySelector('.common-white-dialog__confirm');
      if (dialog) {
        dialog.click();
        return false;
      }
      if (document.querySelector(`.main-view__item--active[data-tab="${tab}"]`)) {
        return tab !== 0 || document.querySelector('.notice-strip__line') !== null;
      }
      document.querySelector(`.main-view__item[data-tab="${tab}"]`)?.click();
      return false;
    }, index),
  30000, 1000);
}

async function quietly(app, what) {
  await app.detach();
  await sleep(5000);
  return what();
}

async function main() {
  const service = await startServiceForInstallation();
  const home = makeHome();
  const result = {};
  let app;
  try {
    result.barePage = await bareMemory();
    app = await new App(home.home, { installed: true, bareDebugger: true }).start();
    const pid = app.child.pid;
    await waitFor('the page to announce itself', () => app.logText().includes('name: "native::event::app::created"'), 60000);
    await waitFor('the statement', () => app.page.evaluate(() => document.querySelector('.common-white-dialog__confirm') !== null), 30000);
    await app.page.evaluate(() => document.querySelector('.common-white-dialog__confirm').click());
    await waitFor('the main screen', () => app.page.evaluate(() => location.pathname === '/main'), 60000);

    const folders = JSON.parse((await app.callNative('native::path::dirs')).data);
    const rules = path.join(folders.assetsDir, 'rules', 'out.yaml');
    for (const [method, param] of [
      ['native::clash::config::updateConfig', updateConfigParam({ nodes: service.nodes, rulePath: rules, apiServer: service.url, testUrl: `${service.url}/generate_204` })],
      ['native::clash::core::start', undefined],
    ]) {
      const answer = await app.callNative(method, param);
      if (answer.error) throw new Error(`${method}: ${answer.error}`);
    }
    await showTab(app, 0);
    await sleep(3000);

    result.shown = await quietly(app, async () => {
      const loadAverage1m = load();
      return { ...memory(pid), loadAverage1m, ...busy(loadAverage1m) };
    });
    result.homeUntouched = await cpuOver(pid, quietSeconds);

    await app.attach();
    fs.mkdirSync(artifacts, { recursive: true });
    await app.page.screenshot({ path: path.join(artifacts, 'footprint-home.png') });
    await showTab(app, 3);
    await sleep(2000);
    await app.page.screenshot({ path: path.join(artifacts, 'footprint-still.png') });
    result.stillConnected = await quietly(app, () => cpuOver(pid, quietSeconds));

    await closeUntilHidden();
    await sleep(5000);
    result.hiddenFromTab = await cpuOver(pid, quietSeconds);
    result.hidden = { ...memory(pid), loadAverage1m: load(), ...busy(load()) };

    // A second start brings the window back; then the home tab, and away again.
    if ((await runToEnd(home.home)).code !== 0) throw new Error('the second start failed');
    await waitFor('the window back on screen', () => mainWindowVisible(), 15000);
    await app.attach();
    await showTab(app, 0);
    await app.detach();
    await closeUntilHidden();
    await sleep(5000);
    result.hiddenFromHome = await cpuOver(pid, quietSeconds);

    // Hidden with the main core stopped: no traffic arrives, what wakes the client is its own.
    await app.attachDebugger();
    const stopped = await app.callNative('native::clash::core::stop');
    if (stopped.error) throw new Error(`native::clash::core::stop: ${stopped.error}`);
    await app.detach();
    await sleep(5000);
    result.hiddenDisconnected = await cpuOver(pid, quietSeconds);
    if (app.exited) throw new Error(`the client ended: ${JSON.stringify(app.exited)}`);
  } finally {
    await app?.stop();
    await service.stop();
    home.cleanup();
  }
  const over = (figure) => (result.shown[figure] === null ? null : +(result.shown[figure] - result.barePage[figure]).toFixed(1));
  const memoryBusy = busy([result.barePage.loadAverage1m, result.shown.loadAverage1m]);
  console.log(
    JSON.stringify(
      {
        ...result,
        // "alone" (each physical page counted once) is the figure of record: other processes on the
        // machine do not move it.
        shownOverBarePageMb: { alone: over('aloneMb'), pss: over('pssMb'), ...memoryBusy },
        hiddenClientWakeupsPerSecond: {
          connectedFromTab: result.hiddenFromTab.clientWakeupsPerSecond.perSecond,
          connectedFromHome: result.hiddenFromHome.clientWakeupsPerSecond.perSecond,
          disconnected: result.hiddenDisconnected.clientWakeupsPerSecond.perSecond,
        },
        goals:
          'home tab untouched < 2 % of one core; still tab connected and hidden < 0.5 %; ' +
          'client and engine within 30 MB of the bare page with the same settings, counted alone (cores apart); ' +
          'hidden, the client process wakes at most once a second of its own (disconnected: no traffic arrives)',
        cores: os.cpus().length,
      },
      null,
      2,
    ),
  );
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
