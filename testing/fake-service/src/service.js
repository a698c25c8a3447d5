import { createServer } from 'node:http';
import { handleApi } from './api-handler.js';
import { Clock } from './clock.js';
import { handleControl } from './control.js';
import { DEFAULT_ENDPOINT_IV, DEFAULT_ENDPOINT_KEY, encipherEndpoints } from './endpoint-cipher.js';
import { FileStore, sha256Hex } from './files.js';
import { authorize } from './google.js';
import { Faults } from './faults.js';
import { COMMON_HEADERS } from './headers.js';
import { Journal } from './journal.js';
import { keptStateText, restoreKeptState, saveKeptState } from './kept-state.js';
import { seedWorld } from './seed.js';

const LOOPBACK = new Set(['127.0.0.1', '::1', 'localhost']);
const BODY_LIMIT = 32 * 1024 * 1024;

// A newer version record, the default data of a forced ret 101.
const NEWER_VERSION = { versionName: '99.0.0', must: false, downloadUrls: [], content: 'A newer version is available.' };

export class FakeService {
  #savedState;

  // stateFile: a file in which the accounts and what their users did are kept across starts
  // (src/kept-state.js); without it every start begins with the seeded world.
  constructor({ host = '127.0.0.1', port = 0, strict = true, upstreams = {}, nodeCount = 3, endpointKey, endpointIv, stateFile } = {}) {
    if (!LOOPBACK.has(host)) throw new Error(`the fake service listens on loopback only, not on ${host}`);
    this.host = host;
    this.port = port;
    this.defaultStrict = strict;
    this.strict = strict;
    this.upstreams = { socks: upstreams.socks ?? 1080, http: upstreams.http ?? 8888 };
    this.nodeCount = nodeCount;
    this.endpointKey = endpointKey ?? DEFAULT_ENDPOINT_KEY;
    this.endpointIv = endpointIv ?? DEFAULT_ENDPOINT_IV;
    this.stateFile = stateFile;
    this.clock = new Clock();
    this.journal = new Journal();
    this.faults = new Faults();
    this.server = createServer((req, res) => this.#dispatch(req, res));
    this.sockets = new Set();
    this.server.on('connection', (socket) => {
      this.sockets.add(socket);
      socket.on('close', () => this.sockets.delete(socket));
    });
  }

  async start() {
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.port, this.host, resolve);
    });
    const { port } = this.server.address();
    const host = this.host === '::1' ? '[::1]' : this.host;
    this.url = `http://${host}:${port}`;
    this.reset();
    if (this.stateFile) this.#restoreState();
    return this;
  }

  // stateRestored tells whether the kept state was read; stateProblem why a file was not used.
  #restoreState() {
    try {
      this.stateRestored = restoreKeptState(this.world, this.stateFile) === 'restored';
    } catch (error) {
      this.stateRestored = false;
      this.stateProblem = error.message;
    }
    this.#savedState = keptStateText(this.world);
  }

  // Called after each request: writes the kept state when the request changed it.
  #saveState() {
    const text = keptStateText(this.world);
    if (text === this.#savedState) return;
    try {
      saveKeptState(this.stateFile, text);
      this.#savedState = text;
    } catch (error) {
      console.error(`fake-service: could not keep its state in ${this.stateFile}: ${error.message}`);
    }
  }

  async close() {
    for (const socket of this.sockets) socket.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }

  // Back to the seeded world, with an empty journal, no faults, the real
  // clock and the strictness the service was started with.
  reset() {
    this.strict = this.defaultStrict;
    // The clock first: the seeded dates (plan expiries, coupons) count from the clock the world runs on.
    this.clock.set({ real: true, omitHeader: false });
    this.files = new FileStore();
    this.world = seedWorld({ base: this.url, now: this.clock.now(), upstreams: this.upstreams, files: this.files, nodeCount: this.nodeCount });
    this.journal.clear();
    this.faults.clear();
  }

  serverConfigUrls() {
    return this.world.serverConfigNames.map((name) => `${this.url}/server-config/${name}`);
  }

  serverConfigDocument() {
    return { data: { ...this.world.serverConfig, endpoints: encipherEndpoints(this.serverConfigUrls(), this.endpointKey, this.endpointIv) } };
  }

  async #dispatch(req, res) {
    try {
      const body = await readBody(req);
      const url = new URL(req.url, this.url);
      if (req.method === 'OPTIONS') return send(res, 204, corsHeaders(), '');
      if (url.pathname.startsWith('/_control')) {
        const answer = await handleControl(this, req.method, url, body);
        return send(res, answer.status, { 'content-type': 'application/json' }, JSON.stringify(answer.body ?? null));
      }
      await this.#serve(req, res, url, body);
    } catch (error) {
      if (!res.headersSent) send(res, 500, { 'content-type': 'text/plain' }, `fake service failure: ${error.stack}`);
    } finally {
      if (this.stateFile) this.#saveState();
    }
  }

  async #serve(req, res, url, body) {
    const path = url.pathname;
    const query = Object.fromEntries(url.searchParams);
    const headers = Object.fromEntries(Object.entries(req.headers).map(([k, v]) => [k.toLowerCase(), Array.isArray(v) ? v.join(', ') : v]));
    const entry = this.journal.add({
      at: this.clock.now(),
      method: req.method,
      path,
      query,
      headers,
      body: body.toString('utf8'),
      problems: [],
    });
    if (req.method !== 'POST' && headers.authorization !== undefined) entry.problems.push(`authorization sent with ${req.method}`);

    const fault = this.faults.take(req.method, path, query);
    if (fault) entry.fault = fault.id;
    if (fault?.delayMs) await sleep(fault.delayMs);
    if (fault?.reset) {
      entry.answer = { reset: true };
      req.socket.destroy();
      return;
    }

    const forced = fault && forcedAnswer(fault);
    let answer = forced;
    if (!answer) {
      if (path.startsWith('/api/')) {
        const result = handleApi({ world: this.world, clock: this.clock, strict: this.strict, method: req.method, path, headers, body: entry.body, entry });
        answer = result.envelope ? { status: 200, json: result.envelope } : { status: result.status, text: result.text };
      } else {
        answer = this.#serveOther(req.method, path, query, headers, body, entry, fault);
        if (answer instanceof Promise) answer = await answer;
      }
    }

    entry.answer = { status: answer.status, ...(answer.json?.ret !== undefined ? { ret: answer.json.ret } : {}) };
    const responseHeaders = { ...corsHeaders(), ...(answer.headers ?? {}) };
    if (!this.clock.omitHeader) responseHeaders.timestamp = String(this.clock.now());
    if (answer.json !== undefined) {
      responseHeaders['content-type'] = 'application/json';
      return send(res, answer.status, responseHeaders, JSON.stringify(answer.json));
    }
    if (answer.raw !== undefined) {
      responseHeaders['content-type'] ??= 'application/json';
      return send(res, answer.status, responseHeaders, answer.raw);
    }
    if (answer.bytes !== undefined) {
      if (!fault?.slow?.noLength) responseHeaders['content-length'] = String(answer.bytes.length);
      if (fault?.slow && req.method !== 'HEAD') return sendSlowly(res, answer.status, responseHeaders, answer.bytes, fault.slow);
      return send(res, answer.status, responseHeaders, req.method === 'HEAD' ? '' : answer.bytes);
    }
    responseHeaders['content-type'] ??= 'text/plain; charset=utf-8';
    return send(res, answer.status, responseHeaders, answer.text ?? '');
  }

  #serveOther(method, path, query, headers, body, entry, fault) {
    const leaked = COMMON_HEADERS.filter((h) => headers[h] !== undefined && h !== 'timestamp');
    if (path.startsWith('/server-config/')) {
      if (leaked.length > 0) entry.problems.push(`common headers sent with a configuration request: ${leaked.join(', ')}`);
      if (method !== 'GET') return { status: 405, text: 'Method not allowed' };
      if (!this.world.serverConfigNames.includes(path.slice('/server-config/'.length))) return { status: 404, text: 'No such configuration' };
      return { status: 200, json: this.serverConfigDocument() };
    }
    if (path.startsWith('/files/')) {
      if (method !== 'GET' && method !== 'HEAD') return { status: 405, text: 'Method not allowed' };
      const file = this.files.get(decodeURIComponent(path.slice('/files/'.length)));
      if (!file) return { status: 404, text: 'No such file' };
      let bytes = file.bytes;
      if (fault?.corrupt) {
        bytes = Buffer.from(bytes);
        bytes[0] ^= 0xff;
      }
      return { status: 200, bytes, headers: { 'content-type': file.contentType } };
    }
    if (path === '/upload' && method === 'POST') return this.#upload(headers, body, entry);
    if (path === '/generate_204') return { status: 204, text: '' };
    if (path === '/oauth/authorize' && method === 'GET') return authorize(this.world, query, entry, this.strict);
    if (path.startsWith('/pages/') && method === 'GET') {
      return { status: 200, text: `<!doctype html><title>${path}</title><p>Page ${path} of the fake service.</p>`, headers: { 'content-type': 'text/html; charset=utf-8' } };
    }
    return { status: 404, text: `Nothing at ${path}` };
  }

  // The object storage's multipart upload: text parts "key" and "token",
  // file part "file"; answers {key, hash}.
  async #upload(headers, body, entry) {
    let form;
    try {
      form = await new Response(body, { headers: { 'content-type': headers['content-type'] ?? '' } }).formData();
    } catch (error) {
      entry.problems.push(`upload is not multipart form data: ${error.message}`);
      return { status: 400, json: { error: 'not multipart' } };
    }
    const key = form.get('key');
    const token = form.get('token');
    const file = form.get('file');
    if (typeof key !== 'string' || typeof token !== 'string' || !(file instanceof Blob)) {
      entry.problems.push('upload needs the parts key, token and file');
      return { status: 400, json: { error: 'missing part' } };
    }
    if (this.world.uploadTokens.get(token) !== key) return { status: 401, json: { error: 'bad token' } };
    const bytes = Buffer.from(await file.arrayBuffer());
    const hash = sha256Hex(bytes);
    this.world.uploads.push({ key, size: bytes.length, hash, fileName: file.name ?? '', content: bytes.toString('base64') });
    return { status: 200, json: { key, hash } };
  }
}

function forcedAnswer(fault) {
  if (fault.status !== undefined) return { status: fault.status, text: fault.body ?? `Forced status ${fault.status}` };
  if (fault.ret !== undefined) {
    const json = { ret: fault.ret };
    if (fault.msg !== undefined) json.msg = fault.msg;
    if (fault.data !== undefined) json.data = fault.data;
    else if (fault.ret === 101) json.data = NEWER_VERSION;
    return { status: 200, json };
  }
  switch (fault.malformed) {
    case 'not-json':
      return { status: 200, raw: '<html>not json</html>' };
    case 'not-object':
      return { status: 200, json: ['not', 'an', 'object'] };
    case 'bad-ret':
      return { status: 200, json: { ret: '1', msg: 'success', data: {} } };
    case 'bad-msg':
      return { status: 200, json: { ret: 1, msg: 42, data: {} } };
    case 'bad-data':
      return { status: 200, json: { ret: 1, msg: 'success', data: 'not a record' } };
    case 'no-data':
      return { status: 200, json: { ret: 1, msg: 'success' } };
    default:
      break;
  }
  if (fault.reply !== undefined) return { status: 200, json: fault.reply };
  return undefined;
}

function corsHeaders() {
  return {
    'access-control-allow-origin': '*',
    'access-control-allow-headers': '*',
    'access-control-allow-methods': 'GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS',
    'access-control-expose-headers': 'timestamp, content-length',
  };
}

function send(res, status, headers, body) {
  res.writeHead(status, headers);
  res.end(body);
}

// A body in pieces with pauses, so a client sees its download progress.
async function sendSlowly(res, status, headers, bytes, { chunkBytes = 16 * 1024, chunkDelayMs = 20 } = {}) {
  res.writeHead(status, headers);
  for (let at = 0; at < bytes.length && !res.destroyed; at += chunkBytes) {
    res.write(bytes.subarray(at, at + chunkBytes));
    await sleep(chunkDelayMs);
  }
  res.end();
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > BODY_LIMIT) {
        reject(new Error('request body too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
