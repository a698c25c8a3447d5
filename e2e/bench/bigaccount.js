'use strict';
// A big account's server list in the installed client: the fake service seeds N nodes (all open
// but one, over its two loopback upstream nodes), the client loads them, and the bench opens the
// server list as a user does, lets the delay tests of every node arrive, runs them again with the
// test button and scrolls the list to its end. For each N (MORVANE_BENCH_NODES, default 4 and
// 2400), in one run:
//   listOnScreenMs   - a tap on the home tab's server row to the first frame with node rows;
//   delaysMs         - that tap (and the test button's) to the last node measured by the core;
//   longestTaskMs    - the page's longest main-thread task while opening, during the delays and
//                      while scrolling, with the count of tasks over 50 ms;
//   slowestNativeMs  - the slowest of the page's native calls made meanwhile (a round trip);
//   renderer         - the renderer's memory at the end (PSS, and its pages counted once);
// with the machine's load beside each. The delays of all nodes are measured by the extra core:
// the bench counts the connections the upstream nodes carried.
const os = require('node:os');
const { App, makeHome, waitFor, sleep } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');
const { processTree, pssKb, uniqueKb } = require('../lib/process-tree');

const sizes = (process.env.MORVANE_BENCH_NODES || '4,2400').split(',').map(Number);
const load = () => +os.loadavg()[0].toFixed(1);
const carried = (service) => Object.values(service.tunnels()).reduce((sum, n) => sum + n, 0);

// Waits until the upstream nodes carried no new connection for a while: a round has ended.
async function settled(service) {
  let last = -1;
  let since = Date.now();
  await waitFor('the delay tests to settle', () => {
    const now = carried(service);
    if (now !== last) [last, since] = [now, Date.now()];
    return Date.now() - since > 3000;
  }, 180000, 200);
}

// Until the nodes carried `count` more connections than at `base`; meanwhile native calls of the
// page are timed. Returns the time it took from `startedAt` and the slowest call.
async function roundOfDelays(app, service, base, count, startedAt) {
  let slowest = 0;
  let done = false;
  const probing = (async () => {
    while (!done) {
      const before = Date.now();
      await app.callNative('native::core::system::currentTimeMillis');
      slowest = Math.max(slowest, Date.now() - before);
      await sleep(100);
    }
  })();
  await waitFor(`${count} delay tests`, () => carried(service) - base >= count, 300000, 20);
  const ms = Date.now() - startedAt;
  done = true;
  await probing;
  return { ms, slowestNativeMs: slowest };
}

async function measure(nodeCount) {
  const service = await startServiceForInstallation({ nodeCount });
  const home = makeHome();
  let app;
  try {
    const world = await (await fetch(`${service.control}/world`)).json();
    // Open to a signed-out user: the nodes of class 0; the others show a number from their range.
    const measured = world.servers[0].nodes.filter((node) => node.class === 0).length;
    app = await new App(home.home, { installed: true }).start();
    await app.page.waitForFunction(() => document.querySelector('.common-white-dialog__confirm'), null, { timeout: 60000 });
    await app.page.evaluate(() => document.querySelector('.common-white-dialog__confirm').click());
    await app.page.waitForFunction(() => document.querySelector('[data-row=server]'), null, { timeout: 60000 });
    await settled(service);
    await app.page.evaluate(() => {
      window.__longTasks = [];
      window.__phases = [];
      new PerformanceObserver((list) =>
        window.__longTasks.push(...list.getEntries().map((e) => ({ start: e.startTime, duration: e.duration }))),
      ).observe({ type: 'longtask' });
    });

    const phase = (name) => app.page.evaluate((n) => window.__phases.push({ name: n, at: performance.now() }), name);
    const loadAtOpen = load();
    await phase('opening the list, first round of delays');
    let base = carried(service);
    const openedAt = Date.now();
    const listOnScreenMs = await app.page.evaluate(
      () =>
        new Promise((resolve) => {
          const start = performance.now();
          document.querySelector('[data-row=server]').click();
          const check = () =>
            document.querySelector('.server-list-view .node-row')
              ? requestAnimationFrame(() => resolve(performance.now() - start))
              : requestAnimationFrame(check);
          check();
        }),
    );
    const first = await roundOfDelays(app, service, base, measured, openedAt);
    await settled(service);

    await phase('second round of delays');
    base = carried(service);
    const testedAt = Date.now();
    await app.page.evaluate(() => document.querySelector('.server-list-view__test').click());
    const second = await roundOfDelays(app, service, base, measured, testedAt);

    // Down to the end a screen at a time, a frame apart, then the last row shows its delay.
    await phase('scrolling to the end');
    await app.page.evaluate(async () => {
      const list = document.querySelector('.server-list-view__nodes');
      while (list.scrollTop + list.clientHeight < list.scrollHeight - 1) {
        list.scrollTop += list.clientHeight;
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 16)));
      }
    });
    await app.page.waitForFunction(() => {
      const rows = [...document.querySelectorAll('.node-row:not(.node-row--group)')];
      return rows.length > 0 && rows.every((row) => row.querySelector('.delay-text:not(.delay-text--testing)'));
    }, null, { timeout: 60000 });
    const { tasks, phases } = await app.page.evaluate(() => ({ tasks: window.__longTasks, phases: window.__phases }));
    const phaseOf = (task) => [...phases].reverse().find((p) => p.at <= task.start)?.name ?? 'before';
    await app.detach();
    await sleep(3000);
    const renderers = processTree(app.child.pid).filter((entry) => entry.kind === 'engine: renderer');
    const result = {
      nodes: nodeCount,
      listOnScreenMs: Math.round(listOnScreenMs),
      delaysMs: { firstRound: first.ms, again: second.ms },
      slowestNativeMs: Math.max(first.slowestNativeMs, second.slowestNativeMs),
      longestTaskMs: Math.round(Math.max(0, ...tasks.map((t) => t.duration))),
      tasksOver50Ms: tasks.length,
      tasksOver50MsByPhase: tasks.map((t) => `${Math.round(t.duration)} ms, ${phaseOf(t)}`),
      renderer: {
        pssMb: +(renderers.reduce((sum, { pid }) => sum + pssKb(pid), 0) / 1024).toFixed(1),
        aloneMb: (() => {
          const kb = uniqueKb(renderers.map(({ pid }) => pid));
          return kb === null ? null : +(kb / 1024).toFixed(1);
        })(),
      },
      loadAverage1m: [loadAtOpen, load()],
    };
    const loads = [loadAtOpen, load()];
    if (Math.max(...loads) > 2) result.note = 'load over 2 while measured: the figures are disturbed';
    return result;
  } finally {
    await app?.stop();
    await service.stop();
    home.cleanup();
  }
}

async function main() {
  const results = [];
  for (const size of sizes) results.push(await measure(size));
  const smallest = results[0];
  console.log(
    JSON.stringify(
      {
        sizes: results,
        rendererOverSmallestMb: Object.fromEntries(
          results.slice(1).map((r) => [r.nodes, { pss: +(r.renderer.pssMb - smallest.renderer.pssMb).toFixed(1), alone: r.renderer.aloneMb === null ? null : +(r.renderer.aloneMb - smallest.renderer.aloneMb).toFixed(1) }]),
        ),
        goals:
          'at 2400 nodes: list on screen < 300 ms; no main-thread task > 50 ms; delays of all nodes within the 5 s test limit ' +
          'plus the core\'s time; renderer < 150 MB above its size with 4 nodes',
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
