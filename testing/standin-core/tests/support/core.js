// Starts the core as the client does (`bin/core -d HOME -f FILE`) in a
// temporary home on loopback ports, and talks to its controller.
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import YAML from 'yaml';
import { freePorts } from '../../peers/peers.js';

export const ENTRY = fileURLToPath(new URL('../../bin/core', import.meta.url));

export function tempHome() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'standin-'));
}

export function writeConfig(home, doc, name = 'config.yaml') {
  const file = path.join(home, name);
  fs.writeFileSync(file, typeof doc === 'string' ? doc : YAML.stringify(doc));
  return file;
}

// Runs the entry to its end; resolves with { code, signal, stdout, stderr }.
export function runCore(args, { env = {}, timeoutMs = 30000 } = {}) {
  return new Promise((resolve) => {
    const child = execFile(process.execPath, [ENTRY, ...args], { env: { ...process.env, ...env }, timeout: timeoutMs },
      (error, stdout, stderr) => resolve({ code: child.exitCode, signal: child.signalCode, stdout, stderr }));
  });
}

export function httpNode(name, peer, extra = {}) {
  return { name, type: 'http', server: '127.0.0.1', port: peer.port, ...extra };
}

export function socksNode(name, peer, extra = {}) {
  return { name, type: 'socks5', server: '127.0.0.1', port: peer.port, ...extra };
}

// A configuration like the client's main one, with `nodes` in a select group "PROXY".
export async function clientConfig({ nodes = [], rules, mode = 'rule', secret = 'test-secret', extra = {} } = {}) {
  const [mixedPort, controllerPort] = await freePorts(2);
  const doc = {
    'mixed-port': mixedPort,
    mode,
    'external-controller': `127.0.0.1:${controllerPort}`,
    secret,
    ...extra,
  };
  if (nodes.length > 0) {
    doc.proxies = nodes;
    doc['proxy-groups'] = [{ name: 'PROXY', type: 'select', proxies: nodes.map((node) => node.name) }];
    doc.rules = rules ?? ['MATCH,PROXY'];
  } else if (rules) {
    doc.rules = rules;
  }
  return doc;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Ports come from freePorts() and are only free when chosen: a test file
// running beside this one can take one first. Such a start is tried again on
// fresh ports (the document is updated in place, so the test sees them).
export async function startCore(doc, options = {}) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await startCoreOnce(doc, options);
    } catch (error) {
      if (attempt >= 3 || !/EADDRINUSE/.test(error.message)) throw error;
      const [mixedPort, controllerPort] = await freePorts(2);
      doc['mixed-port'] = mixedPort;
      doc['external-controller'] = `127.0.0.1:${controllerPort}`;
    }
  }
}

async function startCoreOnce(doc, { env = {} } = {}) {
  const home = tempHome();
  const file = writeConfig(home, doc);
  const child = spawn(process.execPath, [ENTRY, '-d', home, '-f', file], { env: { ...process.env, ...env } });
  const core = { child, home, file, doc, stdout: '', stderr: '' };
  child.stdout.on('data', (chunk) => { core.stdout += chunk; });
  child.stderr.on('data', (chunk) => { core.stderr += chunk; });
  core.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  core.controller = `http://${doc['external-controller']}`;
  core.mixedPort = doc['mixed-port'];
  core.request = async (method, pathText, body, { secret = doc.secret } = {}) => {
    const headers = { 'Content-Type': 'application/json' };
    if (secret !== null) headers.Authorization = `Bearer ${secret}`;
    const res = await fetch(`${core.controller}${pathText}`, {
      method, headers, body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(20000),
    });
    const text = await res.text();
    let json = null;
    try { json = JSON.parse(text); } catch { /* not JSON */ }
    return { status: res.status, text, json };
  };
  core.select = (group, name) => core.request('PUT', `/proxies/${encodeURIComponent(group)}`, { name });
  core.stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    const end = await core.exited;
    fs.rmSync(home, { recursive: true, force: true });
    return end;
  };
  // Generous: the machine may be busy with other builds.
  for (let attempt = 0; attempt < 400; attempt += 1) {
    if (core.stdout.includes('mixed (http+socks5) proxy listening')) return core;
    if (child.exitCode !== null) {
      fs.rmSync(home, { recursive: true, force: true });
      throw new Error(`core exited early: ${core.stdout}${core.stderr}`);
    }
    await sleep(50);
  }
  await core.stop();
  throw new Error(`core did not start: ${core.stdout}${core.stderr}`);
}

// curl through the mixed port; `via` is "http" or "socks". Resolves with { code, status, stdout }.
export function curl(core, url, via = 'http', extraArgs = []) {
  const proxy = via === 'http' ? ['-x', `http://127.0.0.1:${core.mixedPort}`] : ['--socks5-hostname', `127.0.0.1:${core.mixedPort}`];
  return new Promise((resolve) => {
    execFile('curl', ['-sS', '--max-time', '20', '-o', '/dev/null', '-w', '%{http_code}', '--noproxy', '', ...proxy, ...extraArgs, url],
      { env: { PATH: process.env.PATH } },
      (error, stdout, stderr) => resolve({ code: error ? error.code : 0, status: Number(stdout), stderr }));
  });
}
