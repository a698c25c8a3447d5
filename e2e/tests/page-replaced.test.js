'use strict';
// What a page asked for belongs to that page. Once the page in the window is replaced (a reload,
// or the load after its renderer died), what the earlier page waited for reaches no page: its save
// dialog, still on the screen, grants nothing when answered, and neither that answer nor a late
// bridge answer settles a call of the new page, which numbers its calls afresh. (Two dialogs over
// the window at once would block each other, so the new page's open call is a held request.)
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { App, makeHome, waitFor, answerDialog, windowsTitled } = require('../lib/app');
const { rendererPids, killRenderers } = require('../lib/process-tree');
const { screenshot } = require('../lib/tray');

let home;
let app;

before(async () => {
  home = makeHome();
  app = await new App(home.home).start();
});

after(async () => {
  await app?.stop();
  home?.cleanup();
});

// Starts a command in the page without waiting for it; its outcome lands in the page under key.
function startInPage(key, command, args) {
  return app.page.evaluate(
    ([k, c, a]) => {
      window.__outcomes ??= {};
      window.__MORVANE__.invoke(c, a).then(
        (value) => (window.__outcomes[k] = { value }),
        (error) => (window.__outcomes[k] = { error }),
      );
    },
    [key, command, args],
  );
}

const outcomeOf = (key) => app.page.evaluate((k) => window.__outcomes?.[k] ?? null, key);
const count = (pattern) => (app.logText().match(pattern) ?? []).length;

// The two ways a page is replaced, each waiting until the new page can be driven.
const replacements = {
  async reload() {
    await app.page.reload();
  },
  async 'renderer end'() {
    const loads = count(/loading the page again/g);
    await app.detach();
    const killed = killRenderers(app.child.pid);
    await waitFor('the page loaded again', () => count(/loading the page again/g) > loads);
    await waitFor('a new renderer', () => rendererPids(app.child.pid).some((pid) => !killed.includes(pid)), 30000);
    await app.attach();
  },
};

test("a save dialog of a replaced page grants nothing when answered, and its answer reaches no page", async () => {
  // A request the server holds: a call of the new page that stays open while the earlier dialog is answered.
  const held = [];
  const server = http.createServer((request, response) => held.push(response));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const slow = { url: `http://127.0.0.1:${server.address().port}/`, method: 'GET', timeout: 0, responseType: 'text' };
  try {
    for (const [way, replace] of Object.entries(replacements)) {
      const earlier = { title: `Keep it before the ${way}`, defaultPath: path.join(home.home, `${way}-earlier.txt`) };
      const later = { title: `Keep it after the ${way}`, defaultPath: path.join(home.home, `${way}-later.txt`) };
      const refusedGrants = count(/The chosen file stays closed to the page: the page that asked is gone/g);
      const unsent = count(/an answer for page \d+ is not sent/g);

      await startInPage('earlier', 'dialog|save', earlier);
      await waitFor('the dialog of the earlier page', () => windowsTitled(earlier.title).length > 0);
      await replace();
      // The new page's first call carries the channel's number that the earlier dialog's answer would carry.
      await startInPage('held', 'http|fetch', slow);
      await waitFor('the request of the new page', () => held.length > 0);
      screenshot(`page-replaced-by-${way.replace(' ', '-')}-dialog-left.png`);

      await answerDialog(earlier.title);
      await waitFor('the earlier answer held back', () =>
        count(/The chosen file stays closed to the page: the page that asked is gone/g) > refusedGrants &&
        count(/an answer for page \d+ is not sent/g) > unsent);
      // Anything sent before this answer has reached the page by the time it arrives.
      assert.ok('value' in (await app.invoke('clipboard|read_text')));
      assert.equal(await outcomeOf('held'), null, `${way}: the new page's request is still open, unanswered`);
      assert.deepEqual(await app.invoke('fs|write_file', { path: earlier.defaultPath, contents: 'eA==' }), {
        error: `Not allowed to write ${earlier.defaultPath}`,
      });
      assert.equal(fs.existsSync(earlier.defaultPath), false);

      // The new page's own answers still reach it, and its own dialog grants it its file.
      held.shift().end('its own answer');
      await waitFor("the new page's answer", () => outcomeOf('held'));
      assert.equal((await outcomeOf('held')).value?.data, 'its own answer');
      await startInPage('later', 'dialog|save', later);
      await answerDialog(later.title);
      await waitFor("the new page's dialog answered", () => outcomeOf('later'));
      assert.deepEqual(await outcomeOf('later'), { value: later.defaultPath });
      assert.deepEqual(await app.invoke('fs|write_file', { path: later.defaultPath, contents: 'eA==' }), { value: null });
      assert.equal(fs.readFileSync(later.defaultPath, 'utf8'), 'x');
    }
  } finally {
    for (const response of held) response.destroy();
    server.close();
  }
});

test("a bridge call of a replaced page never answers the new page's call of the same number", async () => {
  // The test build's answerLater method holds the call open; the earlier page's call outlives it.
  const call = (milliseconds) => JSON.stringify({ callbackId: 7, name: 'native::test::answerLater', param: milliseconds });
  assert.deepEqual(await app.invoke('js_interface', { wrapper: call(4000) }), { value: null });
  await app.page.reload();
  await app.page.evaluate(async () => {
    window.__answers = [];
    await window.__MORVANE__.listen('js_callback', (text) => window.__answers.push(JSON.parse(text)));
  });
  assert.deepEqual(await app.invoke('js_interface', { wrapper: call(100) }), { value: null });
  await waitFor("the new page's answer", () => app.page.evaluate(() => window.__answers.length > 0));
  await waitFor('the earlier answer dropped', () => /dropped js_callback of callback_id 7: it belongs to an earlier page/.test(app.logText()));
  await app.screenshot('page-replaced-bridge-answered');
  assert.deepEqual(await app.page.evaluate(() => window.__answers), [{ callbackId: 7, data: 100 }]);
});
