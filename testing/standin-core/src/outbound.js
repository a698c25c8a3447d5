// Dialers: DIRECT, REJECT and the upstream nodes that carry traffic (http, socks5).
import net from 'node:net';
import { joinHostPort } from './addr.js';
import { SocketReader } from './reader.js';

export class RejectedError extends Error {}

const CONNECT_LIMIT_MS = 10000;

function connectTcp(host, port, signal) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host, port });
    const timer = setTimeout(() => socket.destroy(new Error(`connect ${joinHostPort(host, port)}: timed out`)), CONNECT_LIMIT_MS);
    const abort = () => socket.destroy(new Error('aborted'));
    signal?.addEventListener('abort', abort, { once: true });
    socket.once('connect', () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', abort);
      resolve(socket);
    });
    socket.once('error', (error) => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', abort);
      reject(error);
    });
  });
}

async function handshake(socket, steps) {
  const reader = new SocketReader(socket);
  try {
    await steps(reader);
  } catch (error) {
    reader.release();
    socket.destroy();
    throw error;
  }
  const rest = reader.release();
  if (rest.length > 0) socket.unshift(rest);
  return socket;
}

async function viaHttp(node, host, port, signal) {
  const socket = await connectTcp(node.server, node.port, signal);
  const authority = joinHostPort(host, port);
  let head = `CONNECT ${authority} HTTP/1.1\r\nHost: ${authority}\r\n`;
  if (node.username !== undefined) {
    const token = Buffer.from(`${node.username}:${node.password ?? ''}`).toString('base64');
    head += `Proxy-Authorization: Basic ${token}\r\n`;
  }
  socket.write(`${head}\r\n`);
  return handshake(socket, async (reader) => {
    const answer = await reader.head();
    const status = /^HTTP\/1\.[01] (\d{3})/.exec(answer);
    if (!status || status[1] !== '200') {
      throw new Error(`upstream ${node.name} refused CONNECT ${authority}: ${answer.split('\r\n')[0]}`);
    }
  });
}

function socksAddress(host) {
  const family = net.isIP(host);
  if (family === 4) return Buffer.from([1, ...host.split('.').map(Number)]);
  if (family === 6) return Buffer.concat([Buffer.from([4]), ipv6Bytes(host)]);
  const name = Buffer.from(host);
  if (name.length > 255) throw new Error(`host name too long: ${host}`);
  return Buffer.concat([Buffer.from([3, name.length]), name]);
}

export function ipv6Bytes(address) {
  const [head, tail = ''] = address.split('::');
  const part = (text) => (text === '' ? [] : text.split(':'));
  let groups = [...part(head)];
  const tailGroups = part(tail);
  const last = tailGroups.length > 0 ? tailGroups[tailGroups.length - 1] : groups[groups.length - 1];
  const embedsV4 = last !== undefined && last.includes('.');
  const total = embedsV4 ? 7 : 8;
  if (address.includes('::')) groups = [...groups, ...Array(total - groups.length - tailGroups.length).fill('0'), ...tailGroups];
  const bytes = [];
  for (const group of groups) {
    if (group.includes('.')) {
      bytes.push(...group.split('.').map(Number));
    } else {
      const value = parseInt(group, 16);
      bytes.push(value >> 8, value & 0xff);
    }
  }
  return Buffer.from(bytes);
}

const SOCKS_REPLIES = {
  1: 'general failure', 2: 'connection not allowed', 3: 'network unreachable', 4: 'host unreachable',
  5: 'connection refused', 6: 'TTL expired', 7: 'command not supported', 8: 'address type not supported',
};

async function viaSocks5(node, host, port, signal) {
  const socket = await connectTcp(node.server, node.port, signal);
  const withAuth = node.username !== undefined;
  socket.write(Buffer.from(withAuth ? [5, 2, 0, 2] : [5, 1, 0]));
  return handshake(socket, async (reader) => {
    const [version, method] = await reader.exact(2);
    if (version !== 5) throw new Error(`upstream ${node.name} is not a SOCKS5 server`);
    if (method === 2 && withAuth) {
      const user = Buffer.from(node.username);
      const pass = Buffer.from(node.password ?? '');
      socket.write(Buffer.concat([Buffer.from([1, user.length]), user, Buffer.from([pass.length]), pass]));
      const [, status] = await reader.exact(2);
      if (status !== 0) throw new Error(`upstream ${node.name} rejected the credentials`);
    } else if (method !== 0) {
      throw new Error(`upstream ${node.name} offers no usable authentication method`);
    }
    const portBytes = Buffer.from([port >> 8, port & 0xff]);
    socket.write(Buffer.concat([Buffer.from([5, 1, 0]), socksAddress(host), portBytes]));
    const [, reply, , kind] = await reader.exact(4);
    if (reply !== 0) {
      throw new Error(`upstream ${node.name} could not reach ${joinHostPort(host, port)}: ${SOCKS_REPLIES[reply] ?? `reply ${reply}`}`);
    }
    const addressLength = kind === 1 ? 4 : kind === 4 ? 16 : (await reader.exact(1))[0];
    await reader.exact(addressLength + 2);
  });
}

// The outbound of one configured proxy.
export function proxyOutbound(node) {
  const carried = { http: viaHttp, socks5: viaSocks5 }[node.type];
  return {
    name: node.name,
    kind: node.type,
    dial(host, port, signal) {
      if (!carried) return Promise.reject(new Error(`proxy ${node.name}: type ${node.type} cannot carry traffic in this core`));
      if (node.tls) return Promise.reject(new Error(`proxy ${node.name}: TLS to the node is not supported by this core`));
      return carried(node, host, port, signal);
    },
  };
}

export const DIRECT = {
  name: 'DIRECT',
  kind: 'direct',
  dial: (host, port, signal) => connectTcp(host, port, signal),
};

export const REJECT = {
  name: 'REJECT',
  kind: 'reject',
  dial: () => Promise.reject(new RejectedError('rejected by rule')),
};
