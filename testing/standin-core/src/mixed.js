// The mixed inbound port: SOCKS5 (CONNECT) and HTTP (CONNECT and absolute-form
// requests) on one port, told apart by the first byte.
import net from 'node:net';
import { joinHostPort } from './addr.js';
import { RejectedError } from './outbound.js';
import { SocketReader } from './reader.js';
import { listenOn } from './listen.js';
import { log } from './log.js';

const HOP_BY_HOP = new Set(['proxy-connection', 'proxy-authorization', 'connection', 'keep-alive']);

export class MixedPort {
  // `core` gives the current router (`core.router`) and the traffic meter.
  constructor(core) {
    this.core = core;
    this.sockets = new Set();
    this.server = net.createServer((socket) => this.accept(socket));
    this.server.on('error', () => {});
  }

  listen(port, host = '127.0.0.1') {
    return listenOn(this.server, port, host);
  }

  close() {
    this.server.close();
    for (const socket of this.sockets) socket.destroy();
  }

  track(socket) {
    this.sockets.add(socket);
    socket.once('close', () => this.sockets.delete(socket));
    socket.on('error', () => {});
  }

  async accept(client) {
    this.track(client);
    const reader = new SocketReader(client);
    try {
      const [first] = await reader.exact(1);
      if (first === 5) await this.socks5(client, reader);
      else await this.http(client, reader, Buffer.from([first]));
    } catch (error) {
      reader.release();
      if (error instanceof RejectedError) {
        // The refusal was written with end(); give it time to leave before the socket goes.
        setTimeout(() => client.destroy(), 1000).unref();
        return;
      }
      client.destroy();
      log.connError(`[TCP] ${client.remoteAddress}:${client.remotePort} ${error.message}`);
    }
  }

  async connect(client, host, port) {
    const route = await this.core.router.route(host);
    const source = `${client.remoteAddress}:${client.remotePort}`;
    const target = joinHostPort(host, port);
    log.conn(`[TCP] ${source} --> ${target} match ${route.rule} using ${route.chain.join('/')}`);
    try {
      const remote = await route.outbound.dial(host, port);
      this.track(remote);
      return remote;
    } catch (error) {
      if (!(error instanceof RejectedError)) log.connError(`[TCP] dial ${route.chain.join('/')} to ${target}: ${error.message}`);
      throw error;
    }
  }

  relay(client, remote, firstUp) {
    // The client may have gone while the route was dialled.
    if (client.destroyed) {
      remote.destroy();
      return;
    }
    const meter = this.core.traffic;
    client.on('data', (chunk) => meter.countUp(chunk.length));
    remote.on('data', (chunk) => meter.countDown(chunk.length));
    if (firstUp && firstUp.length > 0) {
      meter.countUp(firstUp.length);
      remote.write(firstUp);
    }
    client.pipe(remote);
    remote.pipe(client);
    client.once('close', () => remote.destroy());
    remote.once('close', () => client.destroy());
    client.resume();
  }

  async socks5(client, reader) {
    const [count] = await reader.exact(1);
    const methods = await reader.exact(count);
    if (!methods.includes(0)) {
      client.end(Buffer.from([5, 0xff]));
      throw new RejectedError('no acceptable method');
    }
    client.write(Buffer.from([5, 0]));
    const [version, command, , kind] = await reader.exact(4);
    const reply = (code) => Buffer.from([5, code, 0, 1, 0, 0, 0, 0, 0, 0]);
    if (version !== 5 || command !== 1) {
      client.end(reply(7));
      throw new RejectedError('unsupported command');
    }
    let host;
    if (kind === 1) host = [...(await reader.exact(4))].join('.');
    else if (kind === 3) host = (await reader.exact((await reader.exact(1))[0])).toString('latin1');
    else if (kind === 4) host = ipv6Text(await reader.exact(16));
    else {
      client.end(reply(8));
      throw new RejectedError('unsupported address type');
    }
    const portBytes = await reader.exact(2);
    const port = portBytes.readUInt16BE(0);
    let remote;
    try {
      remote = await this.connect(client, host, port);
    } catch (error) {
      client.end(reply(error instanceof RejectedError ? 2 : socksFailure(error)));
      throw new RejectedError(error.message);
    }
    client.write(reply(0));
    this.relay(client, remote, reader.release());
  }

  async http(client, reader, first) {
    const head = first.toString('latin1') + await reader.head();
    const lines = head.split('\r\n');
    const [method, target, version] = lines[0].split(' ');
    const answer = (status) => {
      client.end(`HTTP/1.1 ${status}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
      throw new RejectedError(status);
    };
    if (!method || !target || !/^HTTP\/1\.[01]$/.test(version ?? '')) return answer('400 Bad Request');
    let host;
    let port;
    let request = null;
    if (method === 'CONNECT') {
      const match = /^(?:\[([^\]]+)\]|([^:]+)):(\d{1,5})$/.exec(target);
      if (!match) return answer('400 Bad Request');
      host = match[1] ?? match[2];
      port = Number(match[3]);
    } else {
      let url;
      try {
        url = new URL(target);
      } catch {
        return answer('400 Bad Request');
      }
      if (url.protocol !== 'http:') return answer('400 Bad Request');
      host = url.hostname.replace(/^\[(.*)\]$/, '$1');
      port = Number(url.port || 80);
      // Forwarded in origin form; one request per connection keeps routing per request exact.
      const headers = lines.slice(1).filter((line) => line !== '' && !HOP_BY_HOP.has(line.split(':')[0].trim().toLowerCase()));
      request = Buffer.from([`${method} ${url.pathname}${url.search} ${version}`, ...headers, 'Connection: close', '', ''].join('\r\n'), 'latin1');
    }
    let remote;
    try {
      remote = await this.connect(client, host, port);
    } catch (error) {
      return answer(error instanceof RejectedError ? '403 Forbidden' : '502 Bad Gateway');
    }
    const rest = reader.release();
    if (request === null) {
      client.write(`${version} 200 Connection established\r\n\r\n`);
      this.relay(client, remote, rest);
    } else {
      this.relay(client, remote, Buffer.concat([request, rest]));
    }
  }
}

function socksFailure(error) {
  if (error.code === 'ECONNREFUSED') return 5;
  if (error.code === 'EHOSTUNREACH' || error.code === 'ENOTFOUND') return 4;
  if (error.code === 'ENETUNREACH') return 3;
  return 1;
}

function ipv6Text(bytes) {
  const groups = [];
  for (let i = 0; i < 16; i += 2) groups.push(bytes.readUInt16BE(i).toString(16));
  return groups.join(':');
}
