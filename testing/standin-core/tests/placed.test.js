// The build places a launcher "core" and the resource folder "clash" beside
// the client's executable; the launcher must leave one process, named core,
// whose pid is the one the client records.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { clientConfig, tempHome, writeConfig } from './support/core.js';

const root = fileURLToPath(new URL('../../..', import.meta.url));
const beside = path.join(process.env.MORVANE_BUILD_DIR ?? path.join(root, 'build'), 'bin');
const skip = fs.existsSync(path.join(beside, 'core')) ? false : `no build in ${beside}`;

test('the resource folder holds the placeholder files and the dashboard page', { skip }, () => {
  for (const item of ['Country.mmdb', 'geoip.dat', 'geosite.dat', 'ui/index.html']) {
    assert.ok(fs.statSync(path.join(beside, 'clash', item)).isFile(), item);
  }
});

test('the launcher runs the core in its own process', { skip }, async () => {
  const home = tempHome();
  const file = writeConfig(home, await clientConfig());
  const child = spawn(path.join(beside, 'core'), ['-d', home, '-f', file]);
  try {
    let output = '';
    child.stdout.on('data', (chunk) => { output += chunk; });
    for (let i = 0; i < 100 && !output.includes('proxy listening'); i += 1) await new Promise((r) => setTimeout(r, 50));
    assert.match(output, /proxy listening/);
    assert.equal(fs.readFileSync(`/proc/${child.pid}/comm`, 'utf8').trim(), 'core');
    assert.match(path.basename(fs.readlinkSync(`/proc/${child.pid}/exe`)), /^node/);
  } finally {
    child.kill('SIGTERM');
    const code = await new Promise((resolve) => child.once('exit', resolve));
    fs.rmSync(home, { recursive: true, force: true });
    assert.equal(code, 0);
  }
});
