'use strict';
// Start-up time of the client beside the smallest Qt WebEngine program showing a bare HTML page
// with the client's own engine settings (bench_bare_page: the same compositing path, the same
// window size), in the same run and interleaved, so all meet the same machine load:
//   - spawn to the page's load event: the bare page, the client of build/bin (the shell's
//     fixture page) and, when scripts/build-installation has made it, the installed client with
//     the web UI, pointed at the fake service;
//   - spawn to the home tab on screen (what a user waits for): the installed client, on a home
//     whose first-start statement was confirmed before, beside the bare page's first paint.
// Prints JSON: every start, the medians, the ratios to the bare page and the machine's load.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { App, makeHome, buildDir, environment, freePort, waitFor, installedExecutable, pressWithFocus, sleep } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');

const starts = Number(process.env.MORVANE_BENCH_STARTS || 8);
const barePage = path.join(buildDir, 'bin', 'bench_bare_page');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const load = () => +os.loadavg()[0].toFixed(1);

// Absolute times of the page's load event and first contentful paint.
const pageTimes = (page) =>
  page.evaluate(() => {
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    return {
      load: performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd,
      paint: paint ? performance.timeOrigin + paint.startTime : null,
    };
  });

// Milliseconds from spawning the bare program to its page's load event and its first paint.
async function bareStart() {
  const home = makeHome();
  const debugPort = await freePort();
  const startedAt = Date.now();
  const child = spawn(barePage, [], { env: environment(home.home, debugPort), stdio: 'ignore' });
  let browser;
  try {
    await waitFor('the bare page to listen for the debugger', () =>
      fetch(`http://127.0.0.1:${debugPort}/json/version`).then((r) => r.ok, () => false),
    );
    browser = await chromium.connectOverCDP(`http://127.0.0.1:${debugPort}`, { noDefaults: true });
    const page = await waitFor('the bare page', () => browser.contexts().flatMap((c) => c.pages())[0]);
    await page.waitForFunction(() => performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0, null, { timeout: 20000 });
    const times = await pageTimes(page);
    return { load: times.load - startedAt, paint: (times.paint ?? times.load) - startedAt };
  } finally {
    await browser?.close().catch(() => {});
    child.kill('SIGKILL');
    home.cleanup();
  }
}

// When the home tab's connect text was first drawn (element timing), absolute.
const homeOnScreen = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        setTimeout(() => reject(new Error('the home tab did not come on screen')), 60000);
        new PerformanceObserver((list) => {
          const entry = list.getEntries().find((e) => e.identifier === 'home');
          if (entry) resolve(performance.timeOrigin + entry.renderTime);
        }).observe({ type: 'element', buffered: true });
      }),
  );

async function clientStart(options, home) {
  const app = await new App(home.home, options).start();
  try {
    const load = await app.pageReadyMs();
    if (!options.installed) return { load };
    return { load, home: (await homeOnScreen(app.page)) - app.startedAt };
  } finally {
    await app.stop();
  }
}

// A home on which the installed client has started once: its statement confirmed and stored
// (the client ends through Ctrl+Q, so the page's storage is written).
async function preparedHome() {
  const home = makeHome();
  const app = await new App(home.home, { installed: true }).start();
  try {
    await app.page.waitForFunction(() => document.querySelector('.common-white-dialog__confirm'), null, { timeout: 60000 });
    await app.page.evaluate(() => document.querySelector('.common-white-dialog__confirm').click());
    await app.page.waitForFunction(() => document.querySelector('.home-fragment'), null, { timeout: 60000 });
    await sleep(3000);
    pressWithFocus('ctrl+q');
    await app.waitForExit(30000);
  } finally {
    await app.stop();
  }
  return home;
}

async function main() {
  const installed = fs.existsSync(installedExecutable);
  const service = installed ? await startServiceForInstallation() : null;
  const runs = [];
  let home;
  try {
    home = installed ? await preparedHome() : null;
    for (let run = 0; run < starts; run++) {
      const before = load();
      const fixtureHome = makeHome();
      const entry = { bare: await bareStart(), client: await clientStart({}, fixtureHome) };
      fixtureHome.cleanup();
      if (installed) entry.installedClient = await clientStart({ installed: true }, home);
      entry.loadAverage1m = [before, load()];
      runs.push(entry);
    }
  } finally {
    home?.cleanup();
    await service?.stop();
  }
  const medianOf = (pick) => Math.round(median(runs.map(pick)));
  const bare = { load: medianOf((r) => r.bare.load), firstPaint: medianOf((r) => r.bare.paint) };
  const result = {
    runs: runs.map((r) => JSON.stringify(r, (k, v) => (typeof v === 'number' && k !== 'loadAverage1m' ? Math.round(v) : v))),
    medianMs: {
      barePage: bare,
      client: { load: medianOf((r) => r.client.load) },
      ...(installed ? { installedClient: { load: medianOf((r) => r.installedClient.load), homeOnScreen: medianOf((r) => r.installedClient.home) } } : {}),
    },
    overBarePage: {
      clientLoad: +(medianOf((r) => r.client.load) / bare.load).toFixed(2),
      ...(installed
        ? {
            installedClientLoad: +(medianOf((r) => r.installedClient.load) / bare.load).toFixed(2),
            homeOnScreenOverBareFirstPaint: +(medianOf((r) => r.installedClient.home) / bare.firstPaint).toFixed(2),
          }
        : {}),
    },
    goal: 'home tab on screen <= 1.5x the bare page with the same settings on screen',
    loadAverage1m: { min: Math.min(...runs.flatMap((r) => r.loadAverage1m)), max: Math.max(...runs.flatMap((r) => r.loadAverage1m)) },
    cores: os.cpus().length,
  };
  console.log(JSON.stringify(result, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
