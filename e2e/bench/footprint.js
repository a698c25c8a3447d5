'use strict';
// Memory and idle CPU of the installed client (the web UI packed in) as a
// user has it: started against the fake service as ./run does, its first-start
// statement confirmed, the main core started with the service's two nodes
// (so the extra core, the main core and its traffic stream all run). Then:
//   shown     - the window on screen, after the page settled;
//   idleHome  - the main screen as it opens, over a minute in which the user
//               does nothing: its banner turns every 4 s and its notices slide;
//   idleStill - the last tab, where nothing moves, over a minute;
//   hidden    - the window closed to the tray, over a minute.
// Memory is the proportional set size (PSS) of the process tree: the client,
// the web engine's processes and the cores. The debugger connection that
// drives the page is closed before the quiet minutes, so it wakes nothing.
// Prints JSON; MORVANE_BENCH_IDLE_SECONDS shortens the minutes for a trial run.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { App, makeHome, waitFor, sleep, closeUntilHidden, artifacts } = require('../lib/app');
const { startServiceForInstallation, updateConfigParam } = require('../lib/installed-service');
const { processTree, pssKb } = require('../lib/process-tree');

const quietSeconds = Number(process.env.MORVANE_BENCH_IDLE_SECONDS || 60);
const ticksPerSecond = 100; // USER_HZ on Linux

// PSS in MB per kind of process and in all.
function memory(rootPid) {
  const byKind = {};
  let total = 0;
  for (const { pid, kind } of processTree(rootPid)) {
    const kb = pssKb(pid);
    byKind[kind] = +(((byKind[kind] ?? 0) * 1024 + kb) / 1024).toFixed(1);
    total += kb;
  }
  return { totalMb: +(total / 1024).toFixed(1), byKindMb: byKind };
}

// CPU of the tree over the given seconds, in per cent of one core, per kind and in all.
async function cpuOver(rootPid, seconds) {
  const before = new Map(processTree(rootPid).map((entry) => [entry.pid, entry.ticks]));
  const start = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  const byKind = {};
  let total = 0;
  for (const { pid, ticks, kind } of processTree(rootPid)) {
    const used = ticks - (before.get(pid) ?? 0);
    byKind[kind] = (byKind[kind] ?? 0) + used;
    total += used;
  }
  const percent = (ticks) => +((100 * ticks) / ticksPerSecond / elapsed).toFixed(2);
  return {
    seconds: +elapsed.toFixed(1),
    totalPercentOfOneCore: percent(total),
    byKindPercent: Object.fromEntries(Object.entries(byKind).map(([kind, ticks]) => [kind, percent(ticks)])),
  };
}

async function main() {
  const service = await startServiceForInstallation();
  const home = makeHome();
  const load = [os.loadavg()[0]];
  const result = {};
  let app;
  try {
    app = await new App(home.home, { installed: true }).start();
    const pid = app.child.pid;
    await waitFor('the page to announce itself', () => app.logText().includes('name: "native::event::app::created"'), 60000);
    // The first start's statement, then the main screen.
    await app.page.waitForFunction(() => document.querySelector('.common-white-dialog__confirm'), null, { timeout: 30000 });
    await app.page.evaluate(() => document.querySelector('.common-white-dialog__confirm').click());
    await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 60000 });

    const folders = JSON.parse((await app.callNative('native::path::dirs')).data);
    const rules = path.join(folders.assetsDir, 'rules', 'out.yaml');
    for (const [method, param] of [
      ['native::clash::config::updateConfig', updateConfigParam({ nodes: service.nodes, rulePath: rules, apiServer: service.url, testUrl: `${service.url}/generate_204` })],
      ['native::clash::core::start', undefined],
    ]) {
      const answer = await app.callNative(method, param);
      if (answer.error) throw new Error(`${method}: ${answer.error}`);
    }
    await sleep(5000);
    fs.mkdirSync(artifacts, { recursive: true });
    await app.page.screenshot({ path: path.join(artifacts, 'footprint-home.png') });
    await app.browser.close();
    app.browser = null;

    await sleep(5000);
    result.shown = memory(pid);
    load.push(os.loadavg()[0]);
    result.idleHome = { cpu: await cpuOver(pid, quietSeconds) };
    result.idleHome.memory = memory(pid);
    load.push(os.loadavg()[0]);

    // The last tab (or the sign-in page it leads a signed-out user to) has nothing that moves.
    await app.attach();
    // The notice dialog goes first; dialogs come and go with transitions, so
    // one tap a second until the tab is shown.
    await waitFor('the last tab', () =>
      app.page.evaluate(() => {
        if (location.pathname === '/login' || document.querySelector('.main-view__item--active[data-tab="3"]')) return true;
        const next =
          document.querySelector('.notice-dialog__confirm') ??
          document.querySelector('.common-white-dialog__confirm') ??
          document.querySelector('.main-view__item[data-tab="3"]');
        next?.click();
        return false;
      }),
    30000, 1000);
    await sleep(2000);
    await app.page.screenshot({ path: path.join(artifacts, 'footprint-still.png') });
    await app.browser.close();
    app.browser = null;
    await sleep(5000);
    result.idleStill = { cpu: await cpuOver(pid, quietSeconds) };
    load.push(os.loadavg()[0]);

    await closeUntilHidden();
    await sleep(5000);
    result.hidden = { cpu: await cpuOver(pid, quietSeconds) };
    result.hidden.memory = memory(pid);
    load.push(os.loadavg()[0]);
    if (app.exited) throw new Error(`the client ended: ${JSON.stringify(app.exited)}`);
  } finally {
    await app?.stop();
    await service.stop();
    home.cleanup();
  }
  console.log(
    JSON.stringify(
      {
        ...result,
        goals: 'PSS <= 200 MB with the window shown; idle CPU < 0.5 % of one core with nothing moving on screen, and hidden',
        loadAverage1m: { min: +Math.min(...load).toFixed(1), max: +Math.max(...load).toFixed(1) },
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
