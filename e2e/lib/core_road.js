// What a whole-app test needs to run the main core through the bridge: two
// upstream nodes on loopback and the page's configuration request for them.
'use strict';
const path = require('node:path');

const peersModule = path.join(__dirname, '..', '..', 'testing', 'standin-core', 'peers', 'peers.js');

// An HTTP CONNECT node and a SOCKS5 node; close() ends both.
async function startNodes() {
  const { startHttpNode, startSocksNode } = await import(peersModule);
  const http = await startHttpNode();
  const socks = await startSocksNode();
  return { http: http.port, socks: socks.port, close: () => Promise.all([http.close(), socks.close()]) };
}

// The text of native::clash::config::updateConfig's parameter: the two nodes
// as "A" (http) and "B" (socks5), the rule file, the service's address.
function updateConfigParam({ nodes, rulePath, apiServer }) {
  return JSON.stringify({
    route: 0,
    enhancedMode: 'fake-ip',
    enableTun: false,
    servers: {
      test_url: 'http://127.0.0.1:9/',
      nodes: [
        { id: 1, available: true, name: 'A', nation: 'JP', type: 'http', server: '127.0.0.1', port: nodes.http },
        { id: 2, available: true, name: 'B', nation: 'US', type: 'socks5', server: '127.0.0.1', port: nodes.socks },
      ],
    },
    rulePath,
    apiServer,
  });
}

module.exports = { startNodes, updateConfigParam };
