// The page's configuration request, for whole-app tests that run the main
// core through the bridge.
'use strict';
// The text of native::clash::config::updateConfig's parameter: two upstream
// nodes ({http, socks} ports on loopback) as "A" (http) and "B" (socks5), the
// rule file, the service's address.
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

module.exports = { updateConfigParam };
