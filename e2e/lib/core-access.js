'use strict';
// The running main core as a test reaches it: its configuration file, its
// controller and its mixed proxy port.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

// The main core's configuration file in a data folder, and its controller (address, secret)
// and mixed port read from it.
function coreConfig(dataDir) {
  const file = path.join(dataDir, 'clash', 'config.yaml');
  const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  const value = (key) => text.match(new RegExp(`^${key}: "?([^"\\n]*)"?$`, 'm'))?.[1];
  return { text, controller: value('external-controller'), secret: value('secret'), mixedPort: Number(value('mixed-port')) };
}

async function controller(config, route) {
  const reply = await fetch(`http://${config.controller}${route}`, {
    headers: { authorization: `Bearer ${config.secret}` },
    signal: AbortSignal.timeout(5000),
  });
  return { status: reply.status, body: await reply.json() };
}

// Waits until the running core has the node `name` selected in its group PROXY.
function waitForSelectedNode(config, name) {
  // Required here: the client's helpers have nothing to ask of this file.
  const { waitFor } = require('./app');
  return waitFor('the chosen node selected in the running core', async () => {
    try {
      return (await controller(config, '/proxies/PROXY')).body.now === name;
    } catch {
      return false;
    }
  }, 60000);
}

// Whether the core's controller answers at all.
async function controllerAnswers(config) {
  try {
    await controller(config, '/configs');
    return true;
  } catch {
    return false;
  }
}

// An absolute-form request through the core's mixed port, as a proxied browser sends it.
function throughProxy(port, url) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, method: 'GET', path: url, headers: { host: new URL(url).host } });
    request.on('response', (response) => {
      let body = '';
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => resolve({ status: response.statusCode, body }));
    });
    request.on('error', reject);
    request.setTimeout(20000, () => request.destroy(new Error('no answer through the proxy')));
    request.end();
  });
}

// A web server on 127.0.0.2 (the core sends 127.0.0.1 itself direct) that
// notes the paths it was asked for: what a request through the proxy reaches.
async function startTarget() {
  const seen = [];
  const server = http.createServer((request, response) => {
    seen.push(request.url);
    response.end('reached');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
  return { seen, port: server.address().port, close: () => new Promise((resolve) => server.close(resolve)) };
}

module.exports = { coreConfig, controller, controllerAnswers, waitForSelectedNode, throughProxy, startTarget };
