'use strict';
// Start-up time, spawn to the page's load event, of the client beside the
// smallest Qt WebEngine program showing a bare HTML page (bench_bare_page), in
// the same run and interleaved, so all meet the same machine load: the client
// of build/bin (the shell's fixture page) and, when scripts/build-installation
// has made it, the installed client with the web UI, pointed at the fake
// service. Prints JSON: every start of each, their medians, the ratios to the
// bare page and the load average.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { App, makeHome, buildDir, environment, freePort, waitFor, installedExecutable } = require('../lib/app');

const starts = Number(process.env.MORVANE_BENCH_STARTS || 8);
const barePage = path.join(buildDir, 'bin', 'bench_bare_page');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

// Milliseconds from spawning the bare program to its page's load event.
async function bareStartMs() {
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
    const loadEnd = await page.evaluate(() => performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd);
    return loadEnd - startedAt;
  } finally {
    await browser?.close().catch(() => {});
    child.kill('SIGKILL');
    home.cleanup();
  }
}

async function clientStartMs(options) {
  const home = makeHome();
  const app = await new App(home.home, options).start();
  try {
    return await app.pageReadyMs();
  } finally {
    await app.stop();
    home.cleanup();
  }
}

// The installed client finds its service through its config.json: the fake service on loopback.
async function startService() {
  const scripts = path.join(__dirname, '..', '..', 'scripts', 'lib');
  const { startDefaultService } = await import(path.join(scripts, 'default-service.mjs'));
  const { pointInstallation } = await import(path.join(scripts, 'installation.mjs'));
  const service = await startDefaultService();
  await pointInstallation(service.serverConfigUrls[0]);
  return service;
}

async function main() {
  const installed = fs.existsSync(installedExecutable);
  const service = installed ? await startService() : null;
  const times = { barePage: [], client: [], ...(installed ? { installedClient: [] } : {}) };
  const load = [os.loadavg()[0]];
  try {
    for (let run = 0; run < starts; run++) {
      times.barePage.push(Math.round(await bareStartMs()));
      times.client.push(Math.round(await clientStartMs({})));
      if (installed) times.installedClient.push(Math.round(await clientStartMs({ installed: true })));
      load.push(os.loadavg()[0]);
    }
  } finally {
    await service?.stop();
  }
  const medians = Object.fromEntries(Object.entries(times).map(([name, list]) => [name, median(list)]));
  const overBarePage = Object.fromEntries(
    Object.entries(medians)
      .filter(([name]) => name !== 'barePage')
      .map(([name, ms]) => [name, +(ms / medians.barePage).toFixed(2)]),
  );
  const result = {
    startToLoadMs: times,
    medianMs: medians,
    overBarePage,
    loadAverage1m: { min: +Math.min(...load).toFixed(1), max: +Math.max(...load).toFixed(1) },
    cores: os.cpus().length,
  };
  console.log(JSON.stringify(result, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
