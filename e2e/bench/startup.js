'use strict';
// Start-up time, spawn to the page's load event, of the client beside the
// smallest Qt WebEngine program showing a bare HTML page (bench_bare_page), in
// the same run and interleaved, so both meet the same machine load. Prints
// JSON: every start of each, their medians, the ratio and the load average.
const { spawn } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { App, makeHome, buildDir, environment, freePort, waitFor } = require('../lib/app');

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

async function clientStartMs() {
  const home = makeHome();
  const app = await new App(home.home).start();
  try {
    return await app.pageReadyMs();
  } finally {
    await app.stop();
    home.cleanup();
  }
}

async function main() {
  const client = [];
  const bare = [];
  const load = [os.loadavg()[0]];
  for (let run = 0; run < starts; run++) {
    bare.push(Math.round(await bareStartMs()));
    client.push(Math.round(await clientStartMs()));
    load.push(os.loadavg()[0]);
  }
  const result = {
    startToLoadMs: { client, barePage: bare },
    medianMs: { client: median(client), barePage: median(bare) },
    clientOverBarePage: +(median(client) / median(bare)).toFixed(2),
    loadAverage1m: { min: +Math.min(...load).toFixed(1), max: +Math.max(...load).toFixed(1) },
    cores: os.cpus().length,
  };
  console.log(JSON.stringify(result, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
