// The service ./run starts for the client when no other one is named: the
// fake service on loopback, with an HTTP and a SOCKS5 upstream node for the
// nodes of its server list, all in this process.
import { FakeService } from '../../testing/fake-service/src/index.js';
import { startHttpNode, startSocksNode } from '../../testing/standin-core/peers/peers.js';

export async function startDefaultService() {
  const httpNode = await startHttpNode();
  const socksNode = await startSocksNode();
  const service = await new FakeService({ port: 0, upstreams: { http: httpNode.port, socks: socksNode.port } }).start();
  return {
    url: service.url,
    control: `${service.url}/_control`,
    serverConfigUrls: service.serverConfigUrls(),
    nodes: { http: httpNode.port, socks: socksNode.port },
    /** Connections each node has carried so far. */
    tunnels: () => ({ http: httpNode.tunnels, socks: socksNode.tunnels }),
    async stop() {
      await Promise.all([service.close(), httpNode.close(), socksNode.close()]);
    },
  };
}
