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

async function startDemoPage() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end('<!doctype html><title>Morvane demo page</title><p>This page came through the Morvane proxy.</p>\n');
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, demoPageHost, resolve);
  });
  return {
    url: `http://${demoPageHost}:${server.address().port}/`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

// credentials: {username, password} the upstream nodes ask of the core (none by default).
// nodeCount: the size of the server lists (the seeded three by default).
export async function startDefaultService({ credentials, nodeCount } = {}) {
  const httpNode = await startHttpNode(credentials);
  const socksNode = await startSocksNode(credentials);
  const service = await new FakeService({ port: 0, upstreams: { http: httpNode.port, socks: socksNode.port }, nodeCount }).start();
  const page = await startDemoPage();
  return {
    url: service.url,
    control: `${service.url}/_control`,
    serverConfigUrls: service.serverConfigUrls(),
    nodes: { http: httpNode.port, socks: socksNode.port },
    demoPage: page.url,
    /** Connections each node has carried so far. */
    tunnels: () => ({ http: httpNode.tunnels, socks: socksNode.tunnels }),
    async stop() {
      await Promise.all([service.close(), httpNode.close(), socksNode.close(), page.close()]);
    },
  };
}
