'use strict';
// The fake service (with its upstream nodes) that ./run starts, and the installed client pointed
// at it through its config.json.
const fs = require('node:fs');
const path = require('node:path');
const { installedExecutable } = require('./app');

const scripts = path.join(__dirname, '..', '..', 'scripts', 'lib');

async function startServiceForInstallation(options) {
  if (!fs.existsSync(installedExecutable)) {
    throw new Error(`${installedExecutable} is missing: run scripts/build-installation`);
  }
  const { startDefaultService } = await import(path.join(scripts, 'default-service.mjs'));
  const { pointInstallation } = await import(path.join(scripts, 'installation.mjs'));
  const service = await startDefaultService(options);
  await pointInstallation(service.serverConfigUrls[0]);
  return service;
}

// The text of native::clash::config::updateConfig's parameter: the service's
// two upstream nodes as "A" (http) and "B" (socks5), the rule file, the service's address.
function updateConfigParam({ nodes, rulePath, apiServer, testUrl = 'http://127.0.0.1:9/' }) {
  return JSON.stringify({
    route: 0,
    enhancedMode: 'fake-ip',
    enableTun: false,
    servers: {
      test_url: testUrl,
      nodes: [
        { id: 1, available: true, name: 'A', nation: 'JP', type: 'http', server: '127.0.0.1', port: nodes.http },
        { id: 2, available: true, name: 'B', nation: 'US', type: 'socks5', server: '127.0.0.1', port: nodes.socks },
      ],
    },
    rulePath,
    apiServer,
  });
}

// Sends the running client the configuration with the service's two nodes and its built-in
// rule file, as the page does: the answer of native::clash::config::updateConfig.
async function sendNodesConfig(app, service) {
  const folders = JSON.parse((await app.callNative('native::path::dirs')).data);
  const param = updateConfigParam({
    nodes: service.nodes,
    rulePath: path.join(folders.assetsDir, 'rules', 'out.yaml'),
    apiServer: service.url,
  });
  return app.callNative('native::clash::config::updateConfig', param);
}

module.exports = { startServiceForInstallation, updateConfigParam, sendNodesConfig };
