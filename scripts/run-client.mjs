#!/usr/bin/env node
// Starts the installed client against a service and ends with it. Without
// --server-config, the fake service and its upstream nodes are started here
// and stop when the client ends.
//   run-client.mjs [--server-config URL [--endpoint-key KEY --endpoint-iv IV]]
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { client, pointInstallation } from './lib/installation.mjs';
import { startDefaultService } from './lib/default-service.mjs';

const { values } = parseArgs({
  options: {
    'server-config': { type: 'string' },
    'endpoint-key': { type: 'string' },
    'endpoint-iv': { type: 'string' },
  },
});

if (!existsSync(client)) {
  console.error(`run: ${client} is missing; build it with scripts/build-installation`);
  process.exit(1);
}

let service;
let serverConfig = values['server-config'];
if (!serverConfig) {
  service = await startDefaultService();
  serverConfig = service.serverConfigUrls[0];
  console.log(`run: fake service at ${service.url} (control: ${service.control}); ` +
    `upstream nodes: http 127.0.0.1:${service.nodes.http}, socks5 127.0.0.1:${service.nodes.socks}`);
}
const apiServer = await pointInstallation(serverConfig, {
  endpointKey: values['endpoint-key'],
  endpointIv: values['endpoint-iv'],
});
console.log(`run: the client uses the service at ${apiServer}`);

const env = { ...process.env };
if (process.getuid?.() === 0) {
  // The engine's sandbox needs user namespaces that a root process (a container) does not get.
  env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  console.log('run: running as root, so the web engine\'s sandbox is off; run as a normal user to keep it on');
}

const child = spawn(client, [], { env, stdio: 'inherit' });
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => child.kill(signal));
const code = await new Promise((resolve) => child.on('exit', (status, signal) => resolve(status ?? (signal ? 128 : 1))));
await service?.stop();
process.exit(code);
