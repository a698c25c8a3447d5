// The service ./run starts for the client when no other one is named: the
// fake service on loopback, with an HTTP and a SOCKS5 upstream node for the
// nodes of its server list, and a small web page to fetch through the client's
// proxy, all in this process.
import http from 'node:http';
import { FakeService } from '../../testing/fake-service/src/index.js';
import { startHttpNode, startSocksNode } from '../../testing/standin-core/peers/peers.js';

// A seeded user of the fake service with a running plan.
export const demoAccount = { login: 'alice', password: 'alice123' };

// The page listens on 127.0.0.2: the core's rules send the service's own
// address (127.0.0.1) direct, so only other addresses go through the chosen node.
const demoPageHost = '127.0.0.2';

/** `"A"`, `"A", "B"`: the names of the service's servers that use a node's port. */
function serversOf(service, port) {
  const nodes = Object.values(service.world.servers).flatMap((list) => list.nodes ?? []);
  const names = new Set(nodes.filter((node) => node.port === port).map((node) => node.name));
  const quoted = [...names].map((name) => `"${name}"`).join(', ');
  return names.size === 1 ? `server ${quoted}` : `servers ${quoted}`;
}

/**
 * The demo page's answer says which way the request came: a connection a node of the fake
 * service opened (its local port is one the node holds open) names that node; any other came
 * directly, past the proxy or sent DIRECT by it.
 */
export function demoAnswer(remotePort, nodes, service) {
  for (const [kind, node] of [['HTTP', nodes.http], ['SOCKS5', nodes.socks]]) {
    if (node.outgoing.has(remotePort)) {
      return `This page came through the Morvane proxy and the fake service's ${kind} node 127.0.0.1:${node.port} (${serversOf(service, node.port)}).`;
    }
  }
  return 'This page came directly, not through a node of the fake service: the request did not go through the Morvane proxy, or the proxy sent it DIRECT.';
}

async function startDemoPage(port, nodes, service) {
  const server = http.createServer((request, response) => {
    const answer = demoAnswer(request.socket.remotePort, nodes, service);
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(`<!doctype html><title>Morvane demo page</title><p>${answer}</p>\n`);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, demoPageHost, resolve);
  });
  return {
    port: server.address().port,
    url: `http://${demoPageHost}:${server.address().port}/`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

/** Starts on the preferred port when it is free, else on any free one. */
async function preferring(port, start) {
  if (port) {
    try {
      return await start(port);
    } catch (error) {
      if (error.code !== 'EADDRINUSE') throw error;
    }
  }
  return start(0);
}

// credentials: {username, password} the upstream nodes ask of the core (none by default).
// ports: {service, http, socks, demo} to listen on when free (./run keeps them from one run to the
// next, so the addresses the client stored stay right); a taken one is replaced by a free one, and
// `ports` of the result tells which were used.
// nodeCount: the size of the server lists (the seeded three by default).
// stateFile: where the fake service keeps its accounts and sign-ins from one start to the next
// (none by default: every start begins with the seeded world); `stateProblem` of the result says
// why a file there was not used.
export async function startDefaultService({ credentials, ports = {}, nodeCount, stateFile } = {}) {
  const httpNode = await preferring(ports.http, (port) => startHttpNode({ ...credentials, port }));
  const socksNode = await preferring(ports.socks, (port) => startSocksNode({ ...credentials, port }));
  const upstreams = { http: httpNode.port, socks: socksNode.port };
  const service = await preferring(ports.service, (port) => new FakeService({ port, upstreams, nodeCount, stateFile }).start());
  const page = await preferring(ports.demo, (port) => startDemoPage(port, { http: httpNode, socks: socksNode }, service));
  return {
    url: service.url,
    control: `${service.url}/_control`,
    serverConfigUrls: service.serverConfigUrls(),
    nodes: upstreams,
    demoPage: page.url,
    ports: { service: Number(new URL(service.url).port), ...upstreams, demo: page.port },
    stateProblem: service.stateProblem,
    /** Connections each node has carried so far. */
    tunnels: () => ({ http: httpNode.tunnels, socks: socksNode.tunnels }),
    /** Calls listener(request, response) as each request to the service arrives (benches time the service's own part). */
    watchRequests: (listener) => service.server.prependListener('request', listener),
    async stop() {
      await Promise.all([service.close(), httpNode.close(), socksNode.close(), page.close()]);
    },
  };
}
