'use strict';
// A long session adds nothing per event that it keeps: a big account's rounds of delay tests
// (5,000 nodes) write a few log lines each, not lines by the node, and the page stays alive
// through them.
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { App, makeHome, waitFor } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');
const input = require('../lib/page-input');

const NODES = 5000;

let service;
let home;
let app;

after(async () => {
  await app?.stop();
  await service?.stop();
  home?.cleanup();
});

const carried = () => Object.values(service.tunnels()).reduce((sum, n) => sum + n, 0);
const logLines = () => app.logText().split('\n').length;

// A round has ended once the upstream nodes carried `count` more connections than at `base` and
// the page shows no node still being tested.
async function roundEnded(base, count) {
  await waitFor(`${count} delay tests`, () => carried() - base >= count, 600000, 200);
  await app.page.waitForFunction(() => !document.querySelector('.delay-text--testing'), null, { timeout: 300000 });
}

test(`rounds of delay tests over ${NODES} nodes keep the page alive and add a few log lines each`, async (t) => {
  service = await startServiceForInstallation({ nodeCount: NODES });
  const world = await (await fetch(`${service.control}/world`)).json();
  // Open to a signed-out user: the nodes of class 0 are measured; the others show a number from their range.
  const measured = world.servers[0].nodes.filter((node) => node.class === 0).length;
  home = makeHome();
  app = await new App(home.home, { installed: true }).start();
  await input.passStatement(app.page);
  await input.dismissNotices(app.page);
  await app.page.waitForFunction(() => document.querySelector('[data-row=server]'), null, { timeout: 60000 });
  // The round the server list's arrival started.
  await waitFor('the first round', () => carried() >= measured, 600000, 200);

  const perRound = [];
  const counted = [];
  // The server list runs a round when it opens, and another with its test button.
  for (const start of [
    () => input.click(app.page, '[data-row=server]'),
    () => input.click(app.page, '.server-list-view__test'),
  ]) {
    await app.page.waitForFunction(() => !document.querySelector('.delay-text--testing'), null, { timeout: 300000 });
    const base = carried();
    const before = logLines();
    await start();
    await app.page.waitForFunction(() => document.querySelector('.server-list-view .node-row'), null, { timeout: 60000 });
    await roundEnded(base, measured);
    // What the round still has to write (its counts) is written once its calls paused.
    const written = () => app.logText().split('\n').slice(before - 1).join('\n');
    await waitFor('the round\'s counts in the log', () => /native::core::net::delayTest: \d+ calls/.test(written()), 30000);
    perRound.push(logLines() - before);
    // Written call by call, as before the counts, the calls counted would have taken two lines each.
    counted.push([...written().matchAll(/: (\d+) calls, /g)].reduce((sum, [, calls]) => sum + 2 * Number(calls), 0));
  }
  const report = `log lines a round of ${measured} delay tests added: ${perRound.join(', ')} ` +
    `(the calls they count would have written ${counted.join(', ')} lines one by one)`;
  t.diagnostic(report);
  console.log(report);
  for (const lines of perRound) assert.ok(lines < 100, `a round added ${lines} log lines`);

  // The page answers and shows every node's delay; its renderer never had to be replaced.
  const rows = await app.page.evaluate(() => document.querySelectorAll('.node-row').length);
  assert.ok(rows > 0);
  assert.doesNotMatch(app.logText(), /the page's renderer process .*; loading the page again/);
  await app.screenshot('long-session-server-list');
});
