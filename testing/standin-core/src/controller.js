// The REST controller: configuration, proxy selection, delay tests, the
// traffic stream (websocket or chunked lines) and the dashboard folder.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { WebSocketServer } from 'ws';
import { consume } from './faults.js';
import { DelayTimeout } from './delay.js';
import { listenOn } from './listen.js';
import { log } from './log.js';
import { SocketReader } from './reader.js';

const MAX_BODY = 1 << 20;

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.ico': 'image/x-icon', '.txt': 'text/plain; charset=utf-8',
};

function sendJson(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

const sendMessage = (res, status, message) => sendJson(res, status, { message });

function noContent(res) {
  res.writeHead(204);
  res.end();
}

function sameSecret(given, secret) {
  const a = crypto.createHash('sha256').update(given).digest();
  const b = crypto.createHash('sha256').update(secret).digest();
  return crypto.timingSafeEqual(a, b);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(new Error('body too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

async function readJsonBody(req) {
  try {
    const value = JSON.parse(await readBody(req));
    return value !== null && typeof value === 'object' ? value : null;
  } catch {
    return null;
  }
}

// Request lines may carry raw UTF-8 (proxy names are sent unencoded), which
// node's HTTP parser refuses; such bytes are percent-encoded on the way in.
function encodeRequestLine(line) {
  let text = '';
  for (const byte of line) text += byte >= 0x80 ? `%${byte.toString(16).toUpperCase()}` : String.fromCharCode(byte);
  return Buffer.from(text, 'latin1');
}

function decodeSegment(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

export class Controller {
  // `core` offers: config, router, traffic, faults, reload(path).
  constructor(core) {
    this.core = core;
    this.sockets = new Set();
    this.streams = new Set();
    this.server = http.createServer((req, res) => {
      this.handle(req, res).catch((error) => {
        if (!res.headersSent) sendMessage(res, 500, error.message);
        else res.destroy();
      });
    });
    this.server.on('connection', (socket) => this.track(socket));
    this.server.on('error', () => {});
    this.wss = new WebSocketServer({ noServer: true });
    this.server.on('upgrade', (req, socket, head) => this.upgrade(req, socket, head));
  }

  // The HTTP server listens on a private abstract socket (no port to collide
  // with) behind a small front that rewrites each connection's first request line.
  async listen({ host, port }) {
    this.inner = `\0core-controller-${process.pid}-${crypto.randomUUID()}`;
    await listenOn(this.server, this.inner);
    this.front = net.createServer((socket) => this.admit(socket));
    this.front.on('error', () => {});
    await listenOn(this.front, port, host === '' ? undefined : host);
  }

  track(socket) {
    this.sockets.add(socket);
    socket.once('close', () => this.sockets.delete(socket));
    socket.on('error', () => {});
  }

  async admit(socket) {
    this.track(socket);
    const reader = new SocketReader(socket);
    let end;
    try {
      end = await reader.until((buffer) => {
        const found = buffer.indexOf('\r\n');
        if (found >= 0) return found;
        if (buffer.length > 16384) throw new Error('request line too long');
        return undefined;
      });
    } catch {
      reader.release();
      socket.destroy();
      return;
    }
    const received = reader.release();
    const inner = net.connect(this.inner);
    this.track(inner);
    inner.write(Buffer.concat([encodeRequestLine(received.subarray(0, end)), received.subarray(end)]));
    socket.pipe(inner);
    inner.pipe(socket);
    socket.once('close', () => inner.destroy());
    inner.once('close', () => socket.destroy());
    socket.resume();
  }

  close() {
    for (const stop of this.streams) stop();
    for (const client of this.wss.clients) client.terminate();
    this.front?.close();
    this.server.close();
    for (const socket of this.sockets) socket.destroy();
  }

  authorised(req, url) {
    const secret = this.core.config.secret;
    if (secret === '') return true;
    const header = req.headers.authorization ?? '';
    if (header.startsWith('Bearer ') && sameSecret(header.slice(7), secret)) return true;
    // Browsers cannot set headers on a websocket, so the stream takes the secret as a query value.
    const token = url.searchParams.get('token');
    return req.headers.upgrade !== undefined && token !== null && sameSecret(token, secret);
  }

  async handle(req, res) {
    const url = new URL(req.url, 'http://controller');
    const segments = url.pathname.split('/').slice(1);
    if (segments[0] === 'ui') return this.serveUi(req, res, url);
    if (!this.authorised(req, url)) return sendMessage(res, 401, 'Unauthorized');
    const method = req.method;
    if (url.pathname === '/configs') {
      if (method === 'GET') return sendJson(res, 200, this.runningConfig());
      if (method === 'PUT') return this.reload(req, res);
      return sendMessage(res, 405, 'Method not allowed');
    }
    if (url.pathname === '/traffic' && method === 'GET') return this.streamLines(req, res);
    if (url.pathname === '/proxies' && method === 'GET') return sendJson(res, 200, { proxies: this.core.router.describeAll() });
    if (segments[0] === 'proxies' && segments.length >= 2) {
      const name = decodeSegment(segments[1]);
      if (name === null || !this.core.router.has(name)) return sendMessage(res, 404, 'Resource not found');
      if (segments.length === 2 && method === 'GET') return sendJson(res, 200, this.core.router.describe(name));
      if (segments.length === 2 && method === 'PUT') return this.select(req, res, name);
      if (segments.length === 3 && segments[2] === 'delay' && method === 'GET') return this.delay(res, name, url);
    }
    return sendMessage(res, 404, 'Resource not found');
  }

  runningConfig() {
    const { config } = this.core;
    return {
      port: config.port,
      'socks-port': config.socksPort,
      'redir-port': 0,
      'tproxy-port': 0,
      'mixed-port': config.mixedPort,
      'allow-lan': false,
      'bind-address': '*',
      mode: config.mode,
      'log-level': 'info',
      ipv6: false,
      tun: {
        enable: config.tun.enable,
        stack: config.tun.stack,
        'dns-hijack': config.tun.dnsHijack,
        'auto-route': config.tun.autoRoute,
        'auto-detect-interface': config.tun.autoDetectInterface,
      },
    };
  }

  async reload(req, res) {
    const body = await readJsonBody(req);
    if (consume(this.core.faults, 'failReloads')) return sendMessage(res, 500, 'reload failed (fault switch)');
    if (body === null || (body.path !== undefined && typeof body.path !== 'string')) return sendMessage(res, 400, 'Body invalid');
    const file = body.path || this.core.config.file;
    if (!path.isAbsolute(file)) return sendMessage(res, 400, `path ${file} is not absolute`);
    const error = await this.core.reload(file);
    if (error) return sendMessage(res, 400, error);
    return noContent(res);
  }

  async select(req, res, group) {
    const body = await readJsonBody(req);
    if (consume(this.core.faults, 'failSelects')) return sendMessage(res, 500, 'selection failed (fault switch)');
    if (body === null || typeof body.name !== 'string') return sendMessage(res, 400, 'Body invalid');
    const result = this.core.router.select(group, body.name);
    if (result.status !== 204) return sendMessage(res, result.status, result.message);
    return noContent(res);
  }

  async delay(res, name, url) {
    const timeoutText = url.searchParams.get('timeout') ?? '';
    const target = url.searchParams.get('url') ?? '';
    const timeout = Number(timeoutText);
    if (!/^\d+$/.test(timeoutText) || timeout <= 0 || target === '') return sendMessage(res, 400, 'Body invalid');
    let outcome;
    try {
      // Timers take at most 2^31-1 ms; a larger timeout would fire at once.
      const limit = Math.min(timeout, 2 ** 31 - 1);
      outcome = { status: 200, body: { delay: await this.core.router.delay(name, target, limit) } };
    } catch (error) {
      outcome = error instanceof DelayTimeout
        ? { status: 408, body: { message: 'Timeout' } }
        : { status: 503, body: { message: 'An error occurred in the delay test' } };
      log.connError(`[Delay] ${name} ${target}: ${error.message}`);
    }
    const slow = this.core.faults.delaySlowMs;
    if (slow > 0) await new Promise((resolve) => setTimeout(resolve, slow));
    return sendJson(res, outcome.status, outcome.body);
  }

  streamLines(req, res) {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    const stop = this.core.traffic.subscribe((rate) => res.write(`${JSON.stringify(rate)}\n`));
    this.streams.add(stop);
    req.on('close', () => {
      stop();
      this.streams.delete(stop);
    });
  }

  upgrade(req, socket, head) {
    const url = new URL(req.url, 'http://controller');
    const refuse = (status) => {
      socket.end(`HTTP/1.1 ${status}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
    };
    socket.on('error', () => {});
    if (url.pathname !== '/traffic') return refuse('404 Not Found');
    if (!this.authorised(req, url)) return refuse('401 Unauthorized');
    if (consume(this.core.faults, 'trafficRefuse')) return refuse('503 Service Unavailable');
    this.wss.handleUpgrade(req, socket, head, (ws) => this.trafficStream(ws));
  }

  trafficStream(ws) {
    const { faults } = this.core;
    let frames = 0;
    const stop = this.core.traffic.subscribe((rate) => {
      frames += 1;
      ws.send(frames === faults.trafficBadFrame ? 'not a traffic frame' : JSON.stringify(rate));
      if (frames === faults.trafficCloseAfter) ws.close(1000, 'closing (fault switch)');
      if (frames === faults.trafficResetAfter) ws.terminate();
    });
    this.streams.add(stop);
    ws.on('close', () => {
      stop();
      this.streams.delete(stop);
    });
    ws.on('error', () => {});
  }

  serveUi(req, res, url) {
    const root = this.core.config.externalUi;
    if (!root || (req.method !== 'GET' && req.method !== 'HEAD')) return sendMessage(res, 404, 'Resource not found');
    if (url.pathname === '/ui') {
      res.writeHead(301, { Location: '/ui/' });
      return res.end();
    }
    const relative = decodeSegment(url.pathname.slice('/ui/'.length));
    if (relative === null || relative.includes('\0')) return sendMessage(res, 404, 'Resource not found');
    let file = path.resolve(root, relative);
    try {
      const realRoot = fs.realpathSync(root);
      if (fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
      file = fs.realpathSync(file);
      // Only files inside the dashboard folder, also through links.
      if (file !== realRoot && !file.startsWith(realRoot + path.sep)) return sendMessage(res, 404, 'Resource not found');
      const data = fs.readFileSync(file);
      res.writeHead(200, { 'Content-Type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream', 'Content-Length': data.length });
      return res.end(req.method === 'HEAD' ? undefined : data);
    } catch {
      return sendMessage(res, 404, 'Resource not found');
    }
  }
}
