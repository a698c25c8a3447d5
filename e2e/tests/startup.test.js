'use strict';
// Start-up serves the page without waiting for the slow part of the setup step
// (core resources, leftover cores, the extra core, the system proxy); the
// page's bridge calls wait for that part and are then answered in order.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { App, makeHome, waitFor } = require('../lib/app');

const resourceStep = /resources copied|skipping resource copy/;

test('the page loads while the setup step is still busy, and its bridge calls wait for it', async () => {
  const home = makeHome();
  // The test build's hook holds the core part of the setup step, as a first copy of large files would.
  const app = await new App(home.home, { env: { MORVANE_TEST_SETUP_DELAY_MS: '8000' } }).start();
  try {
    assert.doesNotMatch(app.logText(), resourceStep, 'the page was served only after the core resources');
    await app.screenshot('page-during-setup');

    const outcome = await app.page.evaluate(async () => {
      const api = window.__MORVANE__;
      const answers = [];
      await api.listen('js_callback', (text) => answers.push(JSON.parse(text)));
      const order = [];
      const call = (index, wrapper) =>
        api.invoke('js_interface', { wrapper }).then(
          (value) => (order.push(index), { value }),
          (error) => (order.push(index), { error }),
        );
      const replies = await Promise.all([
        call(0, JSON.stringify({ callbackId: 950001, name: 'native::test::answerLater', param: 0 })),
        call(1, 'not json'),
        call(2, JSON.stringify({ callbackId: 950002, name: 'native::test::answerLater', param: 0 })),
      ]);
      const deadline = Date.now() + 10000;
      while (answers.length < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      return { replies, order, answers };
    });
    // By the time the held calls ran, the setup step had copied the resources.
    // (Info lines reach the log file within a second.)
    await waitFor('the resource step in the log', () => resourceStep.test(app.logText()), 10000);
    assert.deepEqual(outcome.replies[0], { value: null });
    assert.equal(typeof outcome.replies[1].error, 'string', 'a held call still fails with its own text');
    assert.deepEqual(outcome.replies[2], { value: null });
    assert.deepEqual(outcome.order, [0, 1, 2], 'the held calls ran in the order the page made them');
    // Each answer comes from its own task, in whichever order they end.
    outcome.answers.sort((a, b) => a.callbackId - b.callbackId);
    assert.deepEqual(outcome.answers, [
      { callbackId: 950001, data: 0 },
      { callbackId: 950002, data: 0 },
    ]);
  } finally {
    await app.stop();
    home.cleanup();
  }
});
