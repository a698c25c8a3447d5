'use strict';
// The page's SQL and OAuth-redirect plugins, dialogs, clipboard, open and
// window services in the real client, with their refusals.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { App, makeHome, waitFor, sleep, answerDialog } = require('../lib/app');
const { processTree } = require('../lib/process-tree');

let home;
let app;
let opened;
let openerEnvironment;

// Runs one command in the page: {value} or {error}.
function run(command, args) {
  return app.invoke(command, args);
}

before(async () => {
  home = makeHome();
  // The desktop's opener is replaced by a script that notes what it was given, its environment too.
  opened = path.join(home.home, 'opened.txt');
  openerEnvironment = path.join(home.home, 'opener.environ');
  const opener = path.join(home.home, 'opener.sh');
  fs.writeFileSync(
    opener,
    `#!/bin/sh\ncat /proc/$$/environ > '${openerEnvironment}.new' && mv '${openerEnvironment}.new' '${openerEnvironment}'\n` +
      `printf '%s\\n' "$1" >> '${opened}'\n`,
    { mode: 0o755 },
  );
  app = await new App(home.home, { env: { MORVANE_OPENER: opener } }).start();
});

after(async () => {
  await app?.stop();
  home?.cleanup();
});

test('the SQL plugin keeps rows in a database of the data folder', async () => {
  const db = 'sqlite:download.db';
  assert.deepEqual(await run('plugin:sql|load', { db }), { value: db });
  const create =
    'CREATE TABLE IF NOT EXISTS record (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, url TEXT, path TEXT, time INTEGER NOT NULL, contentType INTEGER NOT NULL)';
  assert.deepEqual(await run('plugin:sql|execute', { db, query: create, values: [] }), { value: [0, 0] });
  const insert = 'INSERT into record (url, path, time, contentType) VALUES ($1, $2, $3, $4)';
  assert.deepEqual(await run('plugin:sql|execute', { db, query: insert, values: ["u' OR '1'='1", 'file/a.yaml', 5, 4] }), {
    value: [1, 1],
  });
  assert.deepEqual(await run('plugin:sql|select', { db, query: 'SELECT * from record WHERE url = $1 LIMIT 1', values: ['u'] }), {
    value: [],
  });
  assert.deepEqual(await run('plugin:sql|select', { db, query: 'SELECT * from record WHERE url = $1 LIMIT 1', values: ["u' OR '1'='1"] }), {
    value: [{ id: 1, url: "u' OR '1'='1", path: 'file/a.yaml', time: 5, contentType: 4 }],
  });
  assert.deepEqual(await run('plugin:sql|close', { db }), { value: true });
  assert.ok(fs.existsSync(path.join(home.dataDir, 'data', 'download.db')));

  assert.deepEqual(await run('plugin:sql|load', { db: 'sqlite:../x.db' }), {
    error: 'invalid database "sqlite:../x.db": only a plain file name inside the data folder may be opened',
  });
  assert.deepEqual(await run('plugin:sql|select', { db, query: 'SELECT 1', values: [] }), {
    error: 'database "sqlite:download.db" is not loaded',
  });
  assert.ok(!fs.existsSync(path.join(home.dataDir, 'x.db')));
});

test('the SQL plugin reaches no database file but its own', async () => {
  const db = 'sqlite:download.db';
  assert.deepEqual(await run('plugin:sql|load', { db }), { value: db });
  const outside = path.join(home.home, 'outside.db');
  for (const [query, values] of [
    [`ATTACH DATABASE '${outside}' AS other`, []],
    [`/* x */ attach\n'file:${outside}?mode=rwc' as "other"`, []],
    ['ATTACH $1 AS other', [outside]],
    [`VACUUM INTO '${outside}'`, []],
    ['vacuum main into $1', [outside]],
  ]) {
    const outcome = await run('plugin:sql|execute', { db, query, values });
    assert.equal(outcome.error, 'not authorized: ATTACH (VACUUM attaches its target too) is not allowed', query);
  }
  assert.ok(!fs.existsSync(outside));
  assert.deepEqual(await run('plugin:sql|close', { db }), { value: true });

  // The memory name opens a database in memory, not a file of that name.
  const memory = 'sqlite::memory:';
  assert.deepEqual(await run('plugin:sql|load', { db: memory }), { value: memory });
  assert.deepEqual(await run('plugin:sql|execute', { db: memory, query: 'CREATE TABLE t (v TEXT)', values: [] }), { value: [0, 0] });
  assert.deepEqual(await run('plugin:sql|execute', { db: memory, query: 'INSERT INTO t (v) VALUES ($1)', values: ['x'] }), { value: [1, 1] });
  assert.deepEqual(await run('plugin:sql|select', { db: memory, query: 'SELECT v FROM t', values: [] }), { value: [{ v: 'x' }] });
  assert.deepEqual(await run('plugin:sql|close', { db: memory }), { value: true });
  const files = fs.readdirSync(home.dataDir, { recursive: true });
  assert.deepEqual(files.filter((name) => name.includes('memory')), []);
});

// The client's peak memory (kB) so far: the most it ever held.
function peakKb(pid) {
  return Number(/VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}

// A database in memory with a table n of ten rows, so that a join of ten of them never ends.
async function loadNumbers(db) {
  assert.deepEqual(await run('plugin:sql|load', { db }), { value: db });
  assert.deepEqual(await run('plugin:sql|execute', { db, query: 'CREATE TABLE n (x INTEGER)', values: [] }), { value: [0, 0] });
  const rows = Array.from({ length: 10 }, (_, i) => `(${i + 1})`).join(', ');
  assert.deepEqual(await run('plugin:sql|execute', { db, query: `INSERT INTO n VALUES ${rows}`, values: [] }), { value: [10, 10] });
}

test('the SQL gate refuses what the page never runs, and the client answers the next call', async () => {
  const db = 'sqlite::memory:';
  await loadNumbers(db);
  const outside = path.join(home.home, 'gate-outside.db');
  const refused = (what) => `not authorized: ${what} is not allowed`;
  const valueLimit = 'string or blob too big: a text or blob may hold at most 65536 bytes';
  for (const [query, values, error] of [
    // Reading the tokenizer's pointer, installing one (literal and bound), and a table that would call it.
    ["SELECT fts3_tokenizer('simple')", [], refused('the function "fts3_tokenizer"')],
    ["SELECT fts3_tokenizer('evil', x'4141414141414141')", [], refused('the function "fts3_tokenizer"')],
    ["SELECT fts3_tokenizer('evil', $1)", ['AAAAAAAA'], refused('the function "fts3_tokenizer"')],
    ['CREATE VIRTUAL TABLE t USING fts3(tokenize=evil)', [], refused('the virtual table module "fts3"')],
    [`ATTACH DATABASE '${outside}' AS other`, [], refused('ATTACH (VACUUM attaches its target too)')],
    ['PRAGMA writable_schema = ON', [], refused('PRAGMA "writable_schema"')],
    ["SELECT load_extension('libm.so.6')", [], refused('the function "load_extension"')],
    ["SELECT * FROM json_each('[1]')", [], refused('the virtual table "json_each"')],
    ['WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c', [], refused('a recursive query')],
    ['SELECT zeroblob(41943040)', [], valueLimit],
    ['SELECT randomblob(1000000000)', [], valueLimit],
    ['SELECT count(*) FROM n a, n b, n c, n d, n e, n f, n g, n h, n i, n j', [], 'interrupted: the statement ran longer than 2000 ms'],
  ]) {
    assert.deepEqual(await run('plugin:sql|select', { db, query, values }), { error }, query);
    assert.deepEqual(await run('plugin:sql|select', { db, query: 'SELECT count(*) AS n FROM n', values: [] }), {
      value: [{ n: 10 }],
    });
  }
  assert.ok(!fs.existsSync(outside));
  assert.deepEqual(await run('plugin:sql|close', { db }), { value: true });
});

test('a select of large blobs answers in bounded size, or fails with a clear error', async () => {
  const db = 'sqlite::memory:';
  await loadNumbers(db);
  // A hundred of the largest blobs: about 23 MB as the page's list of numbers.
  // (A statement that inserts nothing answers the last insert's id.)
  assert.deepEqual(await run('plugin:sql|execute', { db, query: 'CREATE TABLE big (b BLOB)', values: [] }), { value: [0, 10] });
  const fill = 'INSERT INTO big SELECT randomblob(65000) FROM n a, n b';
  assert.deepEqual(await run('plugin:sql|execute', { db, query: fill, values: [] }), { value: [100, 100] });
  const peakBefore = peakKb(app.child.pid);

  const one = await run('plugin:sql|select', { db, query: 'SELECT b FROM big LIMIT 1', values: [] });
  assert.equal(one.value?.[0]?.b?.length, 65000, JSON.stringify(one).slice(0, 200));
  assert.ok(one.value[0].b.every((byte) => Number.isInteger(byte) && byte >= 0 && byte <= 255));
  const many = await run('plugin:sql|select', { db, query: 'SELECT b FROM big LIMIT 40', values: [] });
  assert.equal(many.value?.length, 40, JSON.stringify(many).slice(0, 200));
  assert.deepEqual(await run('plugin:sql|select', { db, query: 'SELECT b FROM big', values: [] }), {
    error: 'the selected rows are larger than 16777216 bytes, more than one answer may hold: select fewer rows or shorter values',
  });
  // Each byte once cost the client some eighty: 40 blobs alone would have taken 200 MB.
  const grown = (peakKb(app.child.pid) - peakBefore) / 1024;
  assert.ok(grown < 150, `the client's peak memory grew by ${grown.toFixed(0)} MB`);
  assert.deepEqual(await run('plugin:sql|select', { db, query: 'SELECT count(*) AS n FROM big', values: [] }), { value: [{ n: 100 }] });
  assert.deepEqual(await run('plugin:sql|close', { db }), { value: true });
});

test('the OAuth listener hands only its own redirect to the page', async () => {
  const started = await run('plugin:oauth|start', { config: { response: '<p>signed in</p>' } });
  const { port, state } = started.value;
  assert.ok(port > 0 && /^[0-9a-f]{32}$/.test(state), JSON.stringify(started));
  await app.page.evaluate(async () => {
    window.__oauthSeen = [];
    for (const event of ['oauth://url', 'oauth://invalid-url']) {
      await window.__MORVANE__.listen(event, (payload) => window.__oauthSeen.push([event, payload]));
    }
  });
  const own = `http://localhost:${port}/`;
  const loader = await fetch(own);
  assert.equal(loader.status, 200);
  assert.match(await loader.text(), /location\.href/);

  const post = (address) => fetch(`http://127.0.0.1:${port}/callback`, { method: 'POST', body: address });
  const wrong = await post(`${own}#access_token=stolen&state=${'0'.repeat(32)}`);
  assert.equal(wrong.status, 403);
  assert.match(await wrong.text(), /not requested by Morvane/);
  await sleep(300);
  assert.deepEqual(await app.page.evaluate(() => window.__oauthSeen), [], 'a redirect with a wrong state emits nothing');

  const good = `${own}#access_token=t0k&token_type=Bearer&state=${state}`;
  const right = await post(good);
  assert.equal(right.status, 200);
  assert.equal(await right.text(), '<p>signed in</p>');
  await waitFor('the oauth://url event', () => app.page.evaluate(() => window.__oauthSeen.length > 0), 5000);
  assert.deepEqual(await app.page.evaluate(() => window.__oauthSeen), [['oauth://url', good]]);

  assert.deepEqual(await run('plugin:oauth|cancel', { port }), { value: null });
  await waitFor('the listener to close', () => fetch(own).then(() => false, () => true), 5000);
  assert.deepEqual(await run('plugin:oauth|cancel', { port }), { error: `no sign-in listener on port ${port}` });
});

test('open hands addresses and downloaded files to the desktop and refuses the rest', async () => {
  const installer = path.join(home.dataDir, 'data', 'app', 'download', 'installer', 'setup.bin');
  fs.mkdirSync(path.dirname(installer), { recursive: true });
  fs.writeFileSync(installer, 'x');
  fs.writeFileSync(path.join(home.home, 'outside.bin'), 'x');

  assert.deepEqual(await run('shell|open', { path: 'https://example.com/pay?x=1' }), { value: null });
  assert.deepEqual(await run('shell|open', { path: installer }), { value: null });
  for (const refused of [`file://${installer}`, path.join(home.home, 'outside.bin'), path.join(path.dirname(installer), '..', '..', '..', '..', '..', 'outside.bin')]) {
    const outcome = await run('shell|open', { path: refused });
    assert.ok(outcome.error?.startsWith('not allowed to open '), `${refused}: ${JSON.stringify(outcome)}`);
  }
  await waitFor('the opener to run twice', () => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8').split('\n').length > 2, 5000);
  assert.deepEqual(fs.readFileSync(opened, 'utf8').trim().split('\n').sort(), ['https://example.com/pay?x=1', installer].sort());
});

// A process's environment as it was started, sorted.
const environmentOf = (file) => fs.readFileSync(file, 'utf8').split('\0').filter(Boolean).sort();

test('the programs the client starts get the environment the user started it with', async () => {
  // The client adds to its own environment for the web engine (heap count, rendering switches).
  const users = environmentOf(`/proc/${app.child.pid}/environ`);
  fs.rmSync(openerEnvironment, { force: true });
  assert.deepEqual(await run('shell|open', { path: 'https://example.com/environment' }), { value: null });
  await waitFor("the opener's environment", () => fs.existsSync(openerEnvironment), 5000);
  assert.deepEqual(environmentOf(openerEnvironment), users, 'the opener');
  const core = await waitFor('the extra core', () => processTree(app.child.pid).find((entry) => entry.kind === 'cores'));
  assert.deepEqual(environmentOf(`/proc/${core.pid}/environ`), users, 'the core');
});

test('the clipboard keeps text', async () => {
  assert.deepEqual(await run('clipboard|write_text', { text: '{"inviteCode":"ABC"}' }), { value: null });
  assert.deepEqual(await run('clipboard|read_text'), { value: '{"inviteCode":"ABC"}' });
});

test('dialogs show and answer what the user chose', async () => {
  // Each dialog is answered on the screen, as the user does: Return or Escape.
  const cases = [
    ['dialog|confirm', { title: 'Sure', message: 'Sure?', okLabel: 'Yes', cancelLabel: 'No' }, 'Return', { value: true }],
    ['dialog|confirm', { title: 'Sure', message: 'Sure?', okLabel: 'Yes', cancelLabel: 'No' }, 'Escape', { value: false }],
    ['dialog|message', { title: 'Done', message: 'Done', kind: 'info' }, 'Return', { value: null }],
    ['dialog|save', { title: 'Keep the log', defaultPath: path.join(home.home, 'log.zip'), filters: [{ name: 'Zip', extensions: ['zip'] }] }, 'Return', { value: path.join(home.home, 'log.zip') }],
    ['dialog|save', { title: 'Keep the log', defaultPath: path.join(home.home, 'log.zip') }, 'Escape', { value: null }],
  ];
  for (const [command, args, key, outcome] of cases) {
    const answer = run(command, args);
    await answerDialog(args.title, key);
    assert.deepEqual(await answer, outcome, `${command} answered with ${key}`);
  }
  assert.deepEqual(await run('dialog|confirm', { title: 'T' }), { error: 'invalid argument message of command dialog|confirm: expected text' });
});

test('the window service shows and focuses the window, and focus reaches the page', async () => {
  for (const command of ['window|unminimize', 'window|show', 'window|set_focus']) {
    assert.deepEqual(await run(command), { value: null }, command);
  }
  await waitFor('the window to have the focus', () => app.page.evaluate(() => document.hasFocus()), 5000);
  await app.page.evaluate(async () => {
    window.__windowSeen = [];
    for (const event of ['window://focus', 'window://blur']) {
      await window.__MORVANE__.listen(event, (payload) => window.__windowSeen.push([event, payload]));
    }
  });
  // A dialog takes the focus from the window; focusing the window brings it back.
  const shown = run('dialog|message', { title: 'Focus', message: 'focus' });
  await answerDialog('Focus');
  await shown;
  await run('window|set_focus');
  const seen = await waitFor('focus and blur events', async () => {
    const events = await app.page.evaluate(() => window.__windowSeen);
    return events.some(([e]) => e === 'window://blur') && events.some(([e]) => e === 'window://focus') && events;
  }, 5000).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await app.page.evaluate(() => window.__windowSeen))}`);
  });
  assert.ok(seen.every(([, payload]) => payload === null), JSON.stringify(seen));
});
