'use strict';
// Start-up of the installed client by its stages, beside the smallest Qt WebEngine program showing a
// bare HTML page with the client's own engine settings (bench_bare_page), in the same run and
// interleaved, so that all meet the same machine load. Each round starts the bare page, the client
// for a returning signed-out user and the client for a returning signed-in user (both on a home
// whose statement was confirmed before; the signed-in start adds the token check), against the fake
// service.
//
// The stages come from three clocks read together: the page's own timeline (navigation timing, its
// "start:" marks, its paint and element timing), the client's start marks (written to its log at
// debug level on the monotonic clock) and the fake service's time per request, which the stage
// "the request inside the client" leaves out. Printed per start kind: each stage's median beside its
// budget, the home tab's time over the bare page's first paint (goal 1.5x), the splash's paint
// against the load event (goal: within one frame), the client's own marks from spawn, and the
// machine's load beside every figure, flagged when over 2.
//
// `npm run bench` runs it in a D-Bus session of its own, as a desktop has one: without one, Qt and
// GIO start one (dbus-launch) at the client's first use of the bus, hundreds of milliseconds of a
// start that no desktop user meets.
//
// MORVANE_BENCH_STARTS: rounds (8). MORVANE_BENCH_COMPARE: another build folder whose installed
// client is started too in every round, interleaved with this one, as "compared" (before/after).
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { App, makeHome, buildDir, environment, freePort, waitFor, installedExecutable, pressWithFocus, sleep } = require('../lib/app');
const { connectPageDebugger } = require('../lib/page-debugger');
const { startServiceForInstallation } = require('../lib/installed-service');
const { passStatement, signIn } = require('../lib/page-input');

const rounds = Number(process.env.MORVANE_BENCH_STARTS || 8);
const compareDir = process.env.MORVANE_BENCH_COMPARE;
const barePage = path.join(buildDir, 'bin', 'bench_bare_page');
const frameMs = 1000 / 60;
const busyLoad = 2;

const median = (values) => {
  const sorted = values.filter((v) => typeof v === 'number' && Number.isFinite(v)).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor((sorted.length - 1) / 2)] : null;
};
const round1 = (v) => (v === null || v === undefined ? null : Math.round(v * 10) / 10);
const load = () => +os.loadavg()[0].toFixed(1);

// Epoch milliseconds with a fraction, the page's clock (performance.timeOrigin is on it).
const epochNow = () => performance.timeOrigin + performance.now();
// The monotonic clock the client's marks are on, as epoch milliseconds.
const monotonicOffset = () => epochNow() - Number(process.hrtime.bigint()) / 1e6;

// The client's start marks in its log from `spawnedAt` on (a home's log file of one minute holds the
// starts of that minute): stage -> epoch ms, the first of each.
function nativeMarks(logText, offset, spawnedAt) {
  const marks = {};
  for (const match of logText.matchAll(/start mark (.+?) at ([\d.]+) ms/g)) {
    const at = Number(match[2]) + offset;
    if (at >= spawnedAt && !(match[1] in marks)) marks[match[1]] = at;
  }
  return marks;
}

// What the page's timeline holds of its start, as epoch ms.
const pageTimeline = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const give = (home) => {
          const origin = performance.timeOrigin;
          const nav = performance.getEntriesByType('navigation')[0];
          const paint = performance.getEntriesByName('first-contentful-paint')[0];
          const marks = {};
          for (const mark of performance.getEntriesByType('mark')) {
            if (mark.name.startsWith('start:') && !(mark.name in marks)) marks[mark.name.slice(6)] = origin + mark.startTime;
          }
          resolve({
            navigationStart: origin,
            responseEnd: origin + nav.responseEnd,
            loadEvent: origin + nav.loadEventEnd,
            firstPaint: paint ? origin + paint.startTime : null,
            home: origin + home,
            marks,
          });
        };
        setTimeout(() => reject(new Error('the home tab did not come on screen')), 60000);
        new PerformanceObserver((list) => {
          const entry = list.getEntries().find((e) => e.identifier === 'home');
          if (entry && performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0) give(entry.renderTime);
        }).observe({ type: 'element', buffered: true });
      }),
  );

// The bare page: navigation start, first paint and load event, ms from spawn.
async function bareStart() {
  const home = makeHome();
  const debugPort = await freePort();
  const spawnedAt = epochNow();
  const child = spawn(barePage, [], { env: environment(home.home, debugPort), stdio: 'ignore' });
  let page;
  try {
    page = await waitFor('the bare page', () => connectPageDebugger(debugPort), 20000, 20);
    const times = await waitFor('the bare page to paint', () =>
      page.evaluate(() => {
        const nav = performance.getEntriesByType('navigation')[0];
        const paint = performance.getEntriesByName('first-contentful-paint')[0];
        if (!(nav?.loadEventEnd > 0) || !paint) return null;
        return { navigationStart: performance.timeOrigin, firstPaint: performance.timeOrigin + paint.startTime, loadEvent: performance.timeOrigin + nav.loadEventEnd };
      }), 20000, 20);
    return { navigationStart: times.navigationStart - spawnedAt, firstPaint: times.firstPaint - spawnedAt, loadEvent: times.loadEvent - spawnedAt };
  } finally {
    page?.close();
    child.kill('SIGKILL');
    home.cleanup();
  }
}

// The service's own time for each request, by path, while `during` runs: [{path, arrived, ms}].
async function serviceTimes(service, during) {
  const seen = [];
  let watching = true;
  service.watch((request, response) => {
    if (!watching) return;
    const arrived = epochNow();
    const entry = { path: new URL(request.url, 'http://service').pathname, arrived, ms: null };
    seen.push(entry);
    response.once('finish', () => (entry.ms = epochNow() - arrived));
  });
  try {
    return { result: await during(), seen };
  } finally {
    watching = false;
  }
}

// The first request of the path arriving after `from` (epoch ms), and the service's time for it.
const serviceTimeOf = (seen, pathEnd, from) => seen.find((e) => e.path.endsWith(pathEnd) && e.arrived >= from - 1)?.ms ?? null;

// One start of an installed client on a prepared home, measured by its stages.
async function clientStart(executable, home, service, signedIn) {
  const app = new App(home.home, { executable, bareDebugger: true, env: { MORVANE_LOG_LEVEL: 'debug' } });
  const offset = monotonicOffset();
  const { result: page, seen } = await serviceTimes(service, async () => {
    await app.start();
    return pageTimeline(app.page);
  });
  const spawnedAt = app.spawnedAtEpoch;
  await app.stop();
  const native = nativeMarks(app.logText(), offset, spawnedAt);
  const m = page.marks;
  const since = (at) => (at === undefined || at === null ? null : at - spawnedAt);
  const configService = serviceTimeOf(seen, '.json', m['config-request']) ?? serviceTimeOf(seen, '', m['config-request']);
  const tokenService = signedIn ? serviceTimeOf(seen, '', m['token-request']) : null;
  const lastAnswer = signedIn ? m['token-answer'] : m['config-answer'];
  return {
    fromSpawn: {
      navigationStart: since(page.navigationStart),
      responseEnd: since(page.responseEnd),
      loadEvent: since(page.loadEvent),
      firstPaint: since(page.firstPaint),
      home: since(page.home),
      ...Object.fromEntries(Object.entries(m).map(([k, v]) => [`page ${k}`, since(v)])),
      ...Object.fromEntries(Object.entries(native).map(([k, v]) => [`native ${k}`, since(v)])),
    },
    stages: {
      documentReceived: page.responseEnd - page.navigationStart,
      responseEndToLoad: page.loadEvent - page.responseEnd,
      loadToRequestSent: m['config-request'] - page.loadEvent,
      requestInsideClient: m['config-answer'] - m['config-request'] - (configService ?? 0),
      ...(signedIn ? { tokenCheckInsideClient: m['token-answer'] - m['config-answer'] - (tokenService ?? 0) } : {}),
      answerToHome: page.home - lastAnswer,
      splashAfterLoad: page.firstPaint === null ? null : page.firstPaint - page.loadEvent,
    },
    serviceMs: { config: configService, token: tokenService },
  };
}

// A home on which the installed client has started once and ended through its exit path (so the
// page's storage is written): its statement confirmed and, for `signedIn`, alice signed in.
async function preparedHome(executable, signedIn) {
  const home = makeHome();
  const app = await new App(home.home, { executable }).start();
  try {
    await passStatement(app.page);
    if (signedIn) {
      await signIn(app.page, 'alice', 'alice123');
    }
    await app.page.waitForFunction(() => document.querySelector('.home-fragment'), null, { timeout: 60000 });
    await sleep(3000);
    pressWithFocus('ctrl+q');
    await app.waitForExit(30000);
  } finally {
    await app.stop();
  }
  return home;
}

const budgets = {
  navigationStartOverBare: 25,
  documentReceived: 25,
  responseEndToLoad: 100,
  loadToRequestSent: 30,
  requestInsideClient: 10,
  tokenCheckInsideClient: 10,
  answerToHome: 80,
  splashAfterLoad: frameMs,
};
const stageNames = {
  navigationStartOverBare: 'spawn -> navigation start, over the bare page',
  documentReceived: 'navigation start -> index.html received',
  responseEndToLoad: 'responseEnd -> load event',
  loadToRequestSent: "load event -> the chain's request sent",
  requestInsideClient: "the chain's request inside the client (less the service's own time)",
  tokenCheckInsideClient: "the token check inside the client (config answer -> token answer, less the service's time)",
  answerToHome: "the chain's last answer -> home tab painted",
  splashAfterLoad: 'splash painted after the load event (negative: before it)',
};

function summary(runs, key, bare) {
  const starts = runs.map((r) => r[key]);
  const loads = runs.map((r) => r.load);
  const busy = Math.max(...loads.flat()) > busyLoad;
  const note = busy ? ` (load up to ${Math.max(...loads.flat())} > ${busyLoad} during these starts: the figures are disturbed)` : '';
  const stageMedian = (name) => median(starts.map((s) => s.stages[name]));
  const table = {};
  const navOver = median(starts.map((s) => s.fromSpawn.navigationStart)) - bare.navigationStart;
  const rows = { navigationStartOverBare: navOver };
  for (const name of Object.keys(starts[0].stages)) rows[name] = stageMedian(name);
  for (const [name, value] of Object.entries(rows)) {
    const budget = budgets[name];
    table[stageNames[name]] = `${round1(value)} ms (budget <= ${round1(budget)}${budget !== undefined && value !== null && value > budget ? ', OVER' : ''})${note}`;
  }
  const home = median(starts.map((s) => s.fromSpawn.home));
  const fromSpawn = {};
  for (const name of Object.keys(starts[0].fromSpawn)) fromSpawn[name] = round1(median(starts.map((s) => s.fromSpawn[name])));
  return {
    stages: table,
    homeOnScreenMs: round1(home),
    homeOverBareFirstPaint: `${(home / bare.firstPaint).toFixed(2)}x (goal <= 1.5)${note}`,
    medianMsFromSpawn: fromSpawn,
    serviceMs: { config: round1(median(starts.map((s) => s.serviceMs.config))), token: round1(median(starts.map((s) => s.serviceMs.token))) },
  };
}

async function main() {
  if (!fs.existsSync(installedExecutable)) throw new Error(`${installedExecutable} is missing: run scripts/build-installation`);
  const clients = { client: installedExecutable };
  if (compareDir) clients.compared = path.join(path.resolve(compareDir), 'app', 'morvane');
  const service = await startServiceForInstallation();
  if (compareDir) {
    const { pointInstallation } = await import(path.join(__dirname, '..', '..', 'scripts', 'lib', 'installation.mjs'));
    await pointInstallation(service.serverConfigUrls[0], { assets: path.join(path.resolve(compareDir), 'app', '_up_', 'assets') });
  }
  const listeners = [];
  service.watchRequests((request, response) => listeners.forEach((l) => l(request, response)));
  const serviceHandle = {
    watch: (listener) => {
      listeners.length = 0;
      listeners.push(listener);
    },
  };
  const homes = {};
  const runs = [];
  try {
    for (const [name, executable] of Object.entries(clients)) {
      homes[`${name} signed out`] = await preparedHome(executable, false);
      homes[`${name} signed in`] = await preparedHome(executable, true);
    }
    for (let round = 0; round < rounds; round++) {
      const entry = { load: [load()] };
      entry.bare = await bareStart();
      for (const [name, executable] of Object.entries(clients)) {
        for (const signedIn of [false, true]) {
          const key = `${name} signed ${signedIn ? 'in' : 'out'}`;
          entry[key] = await clientStart(executable, homes[key], serviceHandle, signedIn);
        }
      }
      entry.load.push(load());
      runs.push(entry);
      console.error(`round ${round + 1} of ${rounds}: load ${entry.load.join(' -> ')}`);
    }
  } finally {
    for (const home of Object.values(homes)) home.cleanup();
    await service.stop();
  }
  const bare = {
    navigationStart: median(runs.map((r) => r.bare.navigationStart)),
    firstPaint: median(runs.map((r) => r.bare.firstPaint)),
    loadEvent: median(runs.map((r) => r.bare.loadEvent)),
  };
  const loads = runs.flatMap((r) => r.load);
  const result = {
    barePageMedianMsFromSpawn: Object.fromEntries(Object.entries(bare).map(([k, v]) => [k, round1(v)])),
    ...Object.fromEntries(Object.keys(runs[0]).filter((k) => k !== 'load' && k !== 'bare').map((k) => [k, summary(runs, k, bare)])),
    goal: 'home tab painted <= 1.5x the bare page first paint; each stage within its budget; splash within one frame of the load event',
    loadAverage1m: { min: Math.min(...loads), max: Math.max(...loads), busy: Math.max(...loads) > busyLoad },
    rounds,
    cores: os.cpus().length,
  };
  console.log(JSON.stringify(result, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
