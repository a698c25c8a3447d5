'use strict';
// The page's services in the real client: facts, files (and their scope), HTTP
// and the asset protocol, each driven through window.__MORVANE__.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { App, makeHome, buildDir } = require('../lib/app');

const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

let home;
let app;
let dirs;
let server;
let serverUrl;

// Runs one command in the page: {value} or {error}.
function run(command, args) {
  return app.invoke(command, args);
}

before(async () => {
  home = makeHome();
  dirs = {
    data: path.join(home.home, 'data', 'com.mrvn.clash'),
    cache: path.join(home.home, 'cache', 'com.mrvn.clash'),
    resource: fs.realpathSync(path.join(buildDir, 'bin')),
    outside: path.join(home.home, 'outside'),
  };
  fs.mkdirSync(dirs.data, { recursive: true });
  fs.mkdirSync(dirs.outside, { recursive: true });
  fs.writeFileSync(path.join(dirs.outside, 'secret.txt'), 'secret');
  fs.writeFileSync(path.join(dirs.outside, 'dot.png'), Buffer.from(PNG, 'base64'));
  fs.symlinkSync(dirs.outside, path.join(dirs.data, 'out-link'));
  fs.mkdirSync(path.join(home.home, 'config'), { recursive: true });
  fs.writeFileSync(path.join(home.home, 'config', 'user-dirs.dirs'), 'XDG_DESKTOP_DIR="$HOME/Schreibtisch"\n');

  server = http.createServer((req, res) => {
    if (req.url === '/slow') return; // never answers: the client's limit or a cancel ends it
    let body = [];
    req.on('data', (chunk) => body.push(chunk));
    req.on('end', () => {
      body = Buffer.concat(body);
      if (req.url === '/json') {
        res.setHeader('content-type', 'application/json');
        res.setHeader('X-Reply', 'yes');
        res.end(JSON.stringify({ method: req.method, token: req.headers['x-token'] ?? null, body: body.toString() }));
      } else if (req.url === '/bytes') {
        res.end(Buffer.from([0, 1, 254, 255]));
      } else {
        res.statusCode = 404;
        res.end('missing');
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}`;

  app = await new App(home.home, { env: { LANGUAGE: 'zh_TW', LC_ALL: 'zh_TW.UTF-8' } }).start();
});

after(async () => {
  await app?.stop();
  server?.closeAllConnections();
  server?.close();
  home?.cleanup();
});

test('app, OS and path facts', async () => {
  assert.deepEqual(await run('app|name'), { value: 'Morvane' });
  assert.deepEqual(await run('app|version'), { value: '2.3.3' });
  assert.deepEqual(await run('os|type'), { value: 'Linux' });
  assert.deepEqual(await run('os|locale'), { value: 'zh-TW' });
  assert.deepEqual(await run('path|desktop_dir'), { value: path.join(home.home, 'Schreibtisch') });
});

test('files: a round trip below the data and cache folders, reads of the program folder', async () => {
  const dir = path.join(dirs.data, 'e2e');
  const file = path.join(dir, 'note.txt');
  assert.deepEqual(await run('fs|create_dir', { path: path.join(dir, 'sub'), recursive: true }), { value: null });
  assert.deepEqual(await run('fs|write_text_file', { path: file, contents: 'héllo' }), { value: null });
  assert.deepEqual(await run('fs|read_text_file', { path: file }), { value: 'héllo' });
  assert.deepEqual(await run('fs|write_file', { path: path.join(dirs.cache, 'b.bin'), contents: 'AAH+/w==' }), { value: null });
  assert.deepEqual(fs.readFileSync(path.join(dirs.cache, 'b.bin')), Buffer.from([0, 1, 254, 255]));
  assert.deepEqual(await run('fs|read_file', { path: path.join(dirs.cache, 'b.bin') }), { value: 'AAH+/w==' });
  assert.deepEqual(await run('fs|copy_file', { source: file, destination: path.join(dir, 'copy.txt') }), { value: null });
  assert.deepEqual(await run('fs|rename_file', { oldPath: path.join(dir, 'copy.txt'), newPath: path.join(dir, 'moved.txt') }), {
    value: null,
  });
  assert.deepEqual(await run('fs|read_dir', { path: dir, recursive: false }), {
    value: [
      { path: path.join(dir, 'moved.txt'), name: 'moved.txt' },
      { path: file, name: 'note.txt' },
      { path: path.join(dir, 'sub'), name: 'sub', children: [] },
    ],
  });
  assert.deepEqual(await run('fs|remove_file', { path: path.join(dir, 'moved.txt') }), { value: null });
  assert.deepEqual(await run('fs|exists', { path: path.join(dir, 'moved.txt') }), { value: false });
  assert.deepEqual(await run('fs|remove_dir', { path: dir, recursive: true }), { value: null });
  assert.equal(fs.existsSync(dir), false);
  // The program's own folder is readable.
  assert.deepEqual(await run('fs|exists', { path: path.join(dirs.resource, 'morvane') }), { value: true });
});

test('file refusals: "..", a link out of scope, a write below the program folder', async () => {
  const dotted = `${dirs.data}/../../outside/secret.txt`;
  const linked = path.join(dirs.data, 'out-link', 'secret.txt');
  const probe = path.join(dirs.resource, 'e2e-probe.txt');
  assert.deepEqual(await run('fs|read_text_file', { path: dotted }), { error: `the path may not contain "..": ${dotted}` });
  assert.deepEqual(await run('fs|read_text_file', { path: linked }), { error: `Not allowed to read ${linked}` });
  assert.deepEqual(await run('fs|write_text_file', { path: linked, contents: 'x' }), { error: `Not allowed to write ${linked}` });
  assert.deepEqual(await run('fs|write_text_file', { path: probe, contents: 'x' }), { error: `Not allowed to write ${probe}` });
  assert.deepEqual(await run('fs|remove_file', { path: path.join(dirs.resource, 'morvane') }), {
    error: `Not allowed to change ${path.join(dirs.resource, 'morvane')}`,
  });
  assert.equal(fs.readFileSync(path.join(dirs.outside, 'secret.txt'), 'utf8'), 'secret');
  assert.equal(fs.existsSync(probe), false);
});

test('HTTP: status, headers, bytes, a time limit, a cancel and a refused scheme', async () => {
  const fetched = await run('http|fetch', {
    url: `${serverUrl}/json`,
    method: 'POST',
    headers: { 'x-token': 't0k', 'content-type': 'text/plain' },
    body: { type: 'text', data: 'a=1' },
    timeout: 10,
    responseType: 'json',
  });
  assert.equal(fetched.value.status, 200);
  assert.equal(fetched.value.ok, true);
  assert.equal(fetched.value.url, `${serverUrl}/json`);
  assert.equal(fetched.value.headers['x-reply'], 'yes');
  assert.deepEqual(fetched.value.data, { method: 'POST', token: 't0k', body: 'a=1' });

  const missing = await run('http|fetch', { url: `${serverUrl}/none`, method: 'GET', timeout: 10, responseType: 'text' });
  assert.deepEqual([missing.value.status, missing.value.ok, missing.value.data], [404, false, 'missing']);
  const bytes = await run('http|fetch', { url: `${serverUrl}/bytes`, method: 'GET', timeout: 10, responseType: 'binary' });
  assert.equal(bytes.value.data, 'AAH+/w==');

  // The server never answers: the client's own limit of half a second ends the request, as its text says.
  const late = await run('http|fetch', { url: `${serverUrl}/slow`, method: 'GET', timeout: 0.5, responseType: 'text' });
  assert.match(late.error, /^Network Error: .*timed out after (\d+) milliseconds/);
  assert.ok(Number(late.error.match(/after (\d+) milliseconds/)[1]) < 1000, late.error);

  const cancelled = await app.page.evaluate(async (url) => {
    const api = window.__MORVANE__;
    const pending = api.invoke('http|fetch', { url, method: 'GET', timeout: 30, responseType: 'text', id: 4242 });
    await new Promise((resolve) => setTimeout(resolve, 200));
    await api.invoke('http|cancel', { id: 4242 });
    return pending.then((value) => ({ value }), (error) => ({ error }));
  }, `${serverUrl}/slow`);
  assert.deepEqual(cancelled, { error: 'Request cancelled' });

  assert.deepEqual(await run('http|fetch', { url: 'file:///etc/hostname', method: 'GET', timeout: 5, responseType: 'text' }), {
    error: 'Not allowed to request file:///etc/hostname: only http and https addresses',
  });
});

test('asset protocol: files below the data folder show, others do not', async () => {
  const inside = path.join(dirs.data, 'img', 'dot.png');
  assert.deepEqual(await run('fs|create_dir', { path: path.dirname(inside), recursive: true }), { value: null });
  assert.deepEqual(await run('fs|write_file', { path: inside, contents: PNG }), { value: null });
  const loads = await app.page.evaluate(
    (files) =>
      Promise.all(
        files.map(
          (file) =>
            new Promise((resolve) => {
              const img = document.createElement('img');
              img.onload = () => resolve(img.naturalWidth);
              img.onerror = () => resolve('refused');
              img.src = 'asset://localhost/' + encodeURIComponent(file);
              document.body.append(img);
            }),
        ),
      ),
    [inside, path.join(dirs.outside, 'dot.png'), path.join(dirs.data, 'out-link', 'dot.png')],
  );
  assert.deepEqual(loads, [1, 'refused', 'refused']);
});
