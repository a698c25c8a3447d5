// Loopback peers for the tests: an HTTP target and counting upstream nodes
// (HTTP CONNECT and SOCKS5, optionally with credentials). Written apart from
// the core's own code so that a fault there cannot hide itself here.
import http from 'node:http';
import net from 'node:net';

// Resolves with the port the server listens on; a port already taken rejects.
function listening(server, port = 0) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

function closer(server, sockets) {
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
  });
  return () => new Promise((resolve) => {
    for (const socket of sockets) socket.destroy();
    server.close(() => resolve());
  });
}

// GET anything: 204. GET /bytes?size=N&ms=M: N bytes spread over M ms.
// GET /hang: never answers. GET /counts: `counts()` as JSON, when given (not counted).
export async function startTarget({ counts } = {}) {
  const peer = { requests: 0 };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://target');
    if (url.pathname === '/counts' && counts) {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ requests: peer.requests, ...counts() }));
      return;
    }
    peer.requests += 1;
    if (url.pathname === '/hang') return;
    if (url.pathname !== '/bytes') {
      res.writeHead(204);
      res.end();
      return;
    }
    const size = Number(url.searchParams.get('size') ?? 0);
    const ms = Number(url.searchParams.get('ms') ?? 0);
    const steps = Math.max(1, Math.ceil(ms / 100));
    const chunk = Buffer.alloc(Math.ceil(size / steps), 120);
    res.writeHead(200, { 'Content-Length': chunk.length * steps });
    let sent = 0;
    const timer = setInterval(() => {
      res.write(chunk);
      sent += 1;
      if (sent === steps) {
        clearInterval(timer);
        res.end();
      }
    }, ms / steps);
    res.on('close', () => clearInterval(timer));
  });
  peer.port = await listening(server);
  peer.url = (pathText = '/') => `http://127.0.0.1:${peer.port}${pathText}`;
  peer.close = closer(server, new Set());
  return peer;
}

// `outgoing` holds the local ports of the node's open connections to targets,
// so a target can tell which node a connection came from.
function tunnel(client, host, port, outgoing, onReady, onFail) {
  const remote = net.connect({ host, port });
  remote.on('error', () => { onFail(); client.destroy(); });
  remote.on('connect', () => {
    const localPort = remote.localPort;
    outgoing.add(localPort);
    remote.on('close', () => outgoing.delete(localPort));
    onReady();
    client.pipe(remote);
    remote.pipe(client);
    client.on('close', () => remote.destroy());
    remote.on('close', () => client.destroy());
  });
}

// Awaitable reads of a peer's handshake; `detach` hands the rest back to the socket.
function bytes(socket) {
  let buffer = Buffer.alloc(0);
  let wake = () => {};
  let ended = false;
  const onData = (chunk) => { buffer = Buffer.concat([buffer, chunk]); wake(); };
  socket.on('data', onData);
  socket.on('end', () => { ended = true; wake(); });
  socket.on('error', () => { ended = true; wake(); });
  const wait = async (ready) => {
    for (;;) {
      const result = ready();
      if (result !== undefined) return result;
      if (ended) throw new Error('peer closed');
      await new Promise((resolve) => { wake = resolve; });
    }
  };
  return {
    take: (count) => wait(() => {
      if (buffer.length < count) return undefined;
      const head = buffer.subarray(0, count);
      buffer = buffer.subarray(count);
      return head;
    }),
    head: () => wait(() => {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) return undefined;
      const text = buffer.subarray(0, end).toString('latin1');
      buffer = buffer.subarray(end + 4);
      return text;
    }),
    detach() {
      socket.off('data', onData);
      socket.pause();
      if (buffer.length > 0) socket.unshift(buffer);
    },
  };
}

// An HTTP proxy that only tunnels (CONNECT); counts tunnels it opened.
// `port`: the port to listen on (default: any free one).
export async function startHttpNode({ username, password, port = 0 } = {}) {
  const peer = { tunnels: 0, refused: 0, outgoing: new Set() };
  const expected = username === undefined ? null : `Basic ${Buffer.from(`${username}:${password}`).toString('base64')}`;
  const server = net.createServer(async (client) => {
    const input = bytes(client);
    const lines = (await input.head().catch(() => '')).split('\r\n');
    const [method, target = ''] = lines[0].split(' ');
    const auth = lines.find((line) => line.toLowerCase().startsWith('proxy-authorization:'));
    if (method !== 'CONNECT') {
      client.end('HTTP/1.1 405 Method Not Allowed\r\n\r\n');
    } else if (expected && auth?.slice(auth.indexOf(':') + 1).trim() !== expected) {
      peer.refused += 1;
      client.end('HTTP/1.1 407 Proxy Authentication Required\r\n\r\n');
    } else {
      const split = target.lastIndexOf(':');
      input.detach();
      tunnel(client, target.slice(0, split).replace(/^\[(.*)\]$/, '$1'), Number(target.slice(split + 1)), peer.outgoing, () => {
        peer.tunnels += 1;
        client.write('HTTP/1.1 200 Connection established\r\n\r\n');
      }, () => {});
    }
  });
  peer.port = await listening(server, port);
  peer.close = closer(server, new Set());
  return peer;
}

// A SOCKS5 server (CONNECT only); counts the connections it made.
// `port`: the port to listen on (default: any free one).
export async function startSocksNode({ username, password, port = 0 } = {}) {
  const peer = { tunnels: 0, refused: 0, outgoing: new Set() };
  const server = net.createServer(async (client) => {
    const input = bytes(client);
    try {
      const [, count] = await input.take(2);
      const methods = [...(await input.take(count))];
      const want = username === undefined ? 0 : 2;
      if (!methods.includes(want)) {
        client.end(Buffer.from([5, 0xff]));
        return;
      }
      client.write(Buffer.from([5, want]));
      if (want === 2) {
        const [, userLength] = await input.take(2);
        const user = (await input.take(userLength)).toString();
        const [passLength] = await input.take(1);
        const pass = (await input.take(passLength)).toString();
        if (user !== username || pass !== password) {
          peer.refused += 1;
          client.end(Buffer.from([1, 1]));
          return;
        }
        client.write(Buffer.from([1, 0]));
      }
      const [, , , kind] = await input.take(4);
      let host;
      if (kind === 1) host = [...(await input.take(4))].join('.');
      else if (kind === 3) host = (await input.take((await input.take(1))[0])).toString();
      else {
        const raw = await input.take(16);
        host = [...Array(8).keys()].map((i) => raw.readUInt16BE(i * 2).toString(16)).join(':');
      }
      const targetPort = (await input.take(2)).readUInt16BE(0);
      input.detach();
      tunnel(client, host, targetPort, peer.outgoing, () => {
        peer.tunnels += 1;
        client.write(Buffer.from([5, 0, 0, 1, 0, 0, 0, 0, 0, 0]));
      }, () => client.end(Buffer.from([5, 5, 0, 1, 0, 0, 0, 0, 0, 0])));
    } catch {
      client.destroy();
    }
  });
  peer.port = await listening(server, port);
  peer.close = closer(server, new Set());
  return peer;
}

// Distinct free loopback ports: all are held until every one is known, so a
// port the system hands out twice cannot appear twice in one list.
export async function freePorts(count) {
  const servers = await Promise.all(Array.from({ length: count }, async () => {
    const server = net.createServer();
    await listening(server);
    return server;
  }));
  const ports = servers.map((server) => server.address().port);
  await Promise.all(servers.map((server) => new Promise((resolve) => server.close(resolve))));
  return ports;
}

export async function freePort() {
  return (await freePorts(1))[0];
}
