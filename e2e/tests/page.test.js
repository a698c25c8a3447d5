'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { App, makeHome, pageUrl, waitFor } = require('../lib/app');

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

test('the embedded page renders', async () => {
  await app.page.waitForFunction(() => document.querySelector('#app')?.childElementCount > 0, null, { timeout: 20000 });
  const shot = await app.screenshot('page');
  assert.ok(shot.length > 1000);
});

test('a native method call is answered by its js_callback', async () => {
  const payload = await app.page.evaluate(async () => {
    const api = window.__MORVANE__;
    const answer = new Promise((resolve) => {
      api.listen('js_callback', (text) => {
        const message = JSON.parse(text);
        if (message.callbackId === 900001) resolve(text);
      });
    });
    const result = await api.invoke('js_interface', { wrapper: JSON.stringify({ callbackId: 900001, name: 'native::e2e::absent' }) });
    return { result, text: await answer };
  });
  assert.equal(payload.result, null);
  assert.equal(typeof payload.text, 'string', 'bridge payloads reach the page as text');
  assert.deepEqual(JSON.parse(payload.text), { callbackId: 900001, error: 'Method not found' });
});

test('commands fail with their texts', async () => {
  const outcomes = await app.page.evaluate(async () => {
    const api = window.__MORVANE__;
    const run = (command, args) => api.invoke(command, args).then((value) => ({ value }), (error) => ({ error }));
    return {
      unknown: await run('js_interfacf', { wrapper: '{}' }),
      noWrapper: await run('js_interface', {}),
      numberWrapper: await run('native_callback', { wrapper: 5 }),
      notJson: await run('js_interface', { wrapper: 'not json' }),
      answer: await run('native_callback', { wrapper: JSON.stringify({ callbackId: 424242, data: 'late' }) }),
    };
  });
  assert.deepEqual(outcomes.unknown, { error: 'command js_interfacf not found' });
  assert.deepEqual(outcomes.noWrapper, { error: 'invalid argument wrapper of command js_interface: expected text' });
  assert.deepEqual(outcomes.numberWrapper, { error: 'invalid argument wrapper of command native_callback: expected text' });
  assert.equal(typeof outcomes.notJson.error, 'string');
  assert.deepEqual(outcomes.answer, { value: null }, 'an answer for a call nobody waits for still succeeds');
});

test('listeners get events in order and stop after unlisten', async () => {
  const seen = await app.page.evaluate(async () => {
    const api = window.__MORVANE__;
    const ids = [];
    const unlisten = await api.listen('js_callback', (text) => ids.push(JSON.parse(text).callbackId));
    const calls = [];
    for (let id = 910001; id <= 910050; id++) calls.push(api.invoke('js_interface', { wrapper: JSON.stringify({ callbackId: id, name: 'x' }) }));
    await Promise.all(calls);
    const deadline = Date.now() + 5000;
    while (ids.length < 50 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 10));
    unlisten();
    await api.invoke('js_interface', { wrapper: JSON.stringify({ callbackId: 920000, name: 'x' }) });
    await new Promise((r) => setTimeout(r, 200));
    return ids;
  });
  assert.deepEqual(seen, Array.from({ length: 50 }, (_, i) => 910001 + i));
});

test('an unknown path under /assets/ is answered with index.html', async () => {
  // The engine of this shell cannot fetch from a custom scheme, so the answer is loaded as a frame.
  const loaded = await app.page.evaluate(
    () =>
      new Promise((resolve) => {
        const frame = document.createElement('iframe');
        frame.src = '/assets/missing-0badf00d.js';
        frame.onload = () => {
          const doc = frame.contentDocument;
          resolve({ type: doc.contentType, hasApp: !!doc.querySelector('#app'), policy: !!doc.querySelector('meta[http-equiv="Content-Security-Policy"]') });
          frame.remove();
        };
        document.body.append(frame);
      }),
  );
  assert.deepEqual(loaded, { type: 'text/html', hasApp: true, policy: true });
});

test('only the page on its own origin can invoke; the main frame stays there', async () => {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    res.setHeader('content-type', 'text/html');
    res.end('<!doctype html><title>foreign</title><script>parent.postMessage({ api: typeof window.__MORVANE__, transport: typeof window.qt }, "*");</script>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const foreign = `http://127.0.0.1:${server.address().port}/`;
  try {
    // The page's own policy refuses foreign frames outright: the foreign server is never asked.
    const blocked = await app.page.evaluate(
      (url) =>
        new Promise((resolve) => {
          const frame = document.createElement('iframe');
          frame.src = url;
          document.body.append(frame);
          setTimeout(() => {
            frame.remove();
            resolve(true);
          }, 1000);
        }),
      foreign,
    );
    assert.equal(blocked, true);
    assert.deepEqual(requests, []);

    // With the policy lifted (and the page reloaded under it), a foreign frame loads but gets no channel.
    const cdp = await app.page.context().newCDPSession(app.page);
    await cdp.send('Page.setBypassCSP', { enabled: true });
    await app.page.reload();
    await app.page.waitForFunction(() => typeof window.__MORVANE__ === 'object');
    const reach = await app.page.evaluate(
      (url) =>
        new Promise((resolve) => {
          window.addEventListener('message', (event) => event.origin === new URL(url).origin && resolve(event.data));
          setTimeout(() => resolve('no answer from the frame'), 5000);
          const frame = document.createElement('iframe');
          frame.id = 'foreign';
          frame.src = url;
          document.body.append(frame);
        }),
      foreign,
    );
    assert.deepEqual(reach, { api: 'undefined', transport: 'undefined' });
    assert.deepEqual(requests, ['/']);
    await app.page.evaluate(() => document.getElementById('foreign').remove());
    await cdp.send('Page.setBypassCSP', { enabled: false });
    await cdp.detach();
    await app.page.reload();
    await app.page.waitForFunction(() => typeof window.__MORVANE__ === 'object');

    await app.page.evaluate((url) => {
      location.href = url;
    }, foreign);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(app.page.url(), pageUrl);
    assert.equal(await app.page.evaluate(() => typeof window.__MORVANE__), 'object');
  } finally {
    server.close();
  }
});

test('a refused navigation leaves the bridge alone: a call made before it is still answered', async () => {
  await app.page.evaluate(() => {
    window.__answers = [];
    window.__MORVANE__.listen('js_callback', (text) => window.__answers.push(JSON.parse(text)));
    const link = document.createElement('a');
    link.id = 'away';
    link.href = 'https://example.invalid/';
    link.textContent = 'a link to another site';
    link.style = 'position:fixed;left:20px;top:20px;padding:12px;background:#fc0;z-index:9';
    document.body.append(link);
  });
  // The test build's answerLater method holds the call open for a while.
  const call = { callbackId: 940001, name: 'native::test::answerLater', param: 1500 };
  assert.equal(await app.page.evaluate((c) => window.__MORVANE__.invoke('js_interface', { wrapper: JSON.stringify(c) }), call), null);
  const box = await app.page.evaluate(() => {
    const r = document.getElementById('away').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await app.screenshot('page-with-foreign-link');
  await app.page.mouse.click(box.x, box.y);
  await waitFor('the click to be refused', () => app.logText().includes('navigation away from the page refused'), 5000);

  const answer = await waitFor('the answer of the call made before the click', () =>
    app.page.evaluate(() => window.__answers.find((a) => a.callbackId === 940001)),
  10000);
  assert.deepEqual(answer, { callbackId: 940001, data: 1500 });
  assert.equal(app.page.url(), pageUrl);
  await app.page.evaluate(() => document.getElementById('away').remove());
});

test('a native call of a page method is answered through native_callback', async () => {
  // The page announcing itself makes the native side ask the page for its state.
  const outcome = await app.page.evaluate(async () => {
    const api = window.__MORVANE__;
    const calls = [];
    const unlisten = await api.listen('native_interface', async (text) => {
      const call = JSON.parse(text);
      calls.push(call);
      await api.invoke('native_callback', { wrapper: JSON.stringify({ callbackId: call.callbackId, error: 'e2e page' }) });
    });
    const reply = new Promise((resolve) => {
      api.listen('js_callback', (text) => {
        const message = JSON.parse(text);
        if (message.callbackId === 930001) resolve(message);
      });
    });
    await api.invoke('js_interface', { wrapper: JSON.stringify({ callbackId: 930001, name: 'native::event::app::created' }) });
    const answer = await reply;
    const deadline = Date.now() + 3000;
    while (calls.length < 5 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    unlisten();
    return { answer, calls };
  });
  assert.deepEqual(outcome.answer, { callbackId: 930001 }, 'the report is answered with no value');
  // The tray's state queries, in their order, each with its own id and no parameter.
  assert.deepEqual(
    outcome.calls.map((call) => [call.name, call.param]),
    [
      ['app::clash::state::isClashStarted', null],
      ['app::clash::feat::getMode', null],
      ['app::server::getServers', null],
      ['app::server::getActiveServer', null],
      ['app::clash::getEnableTun', null],
    ],
  );
  for (const call of outcome.calls) {
    await waitFor(`the answer to ${call.name}`, () =>
      app.logText().includes(`on_n2j_callback wrapper: DataWrapper { callback_id: ${call.callbackId}, data: None, error: Some("e2e page") }`),
    );
  }
  assert.match(app.logText(), /is_clash_started failed\. e2e page/);
});
