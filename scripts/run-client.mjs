#!/usr/bin/env node
// Starts the installed client against a service and ends with it (./run does
// this once the client is built). Without --server-config, the fake service,
// its upstream nodes and a demo page are started here and stop when the client
// ends. The desktop's proxy settings are put back as they were before the
// client started.
//   run-client.mjs [--server-config URL [--endpoint-key KEY --endpoint-iv IV]]
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';
import { buildDir, client, pointInstallation, root } from './lib/installation.mjs';
import { keptPorts, keepPorts } from './lib/kept-ports.mjs';
import { demoAccount, startDefaultService } from './lib/default-service.mjs';
import { runArgumentsOrEnd } from './lib/run-options.mjs';
import { endIfClientRuns } from './lib/running-client.mjs';
import { readSystemProxy, restoreSystemProxy } from './lib/system-proxy.mjs';

const values = runArgumentsOrEnd(process.argv.slice(2));

if (!existsSync(client)) {
  console.error(`run: ${client} is missing; build it with scripts/build-installation`);
  process.exit(1);
}

// The main core's configuration names the proxy port the client chose for this run.
const coreConfig = join(process.env.XDG_DATA_HOME || join(homedir(), '.local', 'share'), 'com.mrvn.clash', 'data', 'clash', 'config.yaml');

function proxyPortSince(startedAt) {
  try {
    if (statSync(coreConfig).mtimeMs < startedAt) return undefined;
    return readFileSync(coreConfig, 'utf8').match(/^mixed-port: (\d+)$/m)?.[1];
  } catch {
    return undefined;
  }
}

// A client that started while this one was built would refuse to start beside it: it is shown
// instead, before the service, its ports or config.json are touched.
await endIfClientRuns();

// The fake service's accounts and sign-ins live on from one run to the next.
const serviceState = join(buildDir, 'run-service.json');

let service;
let serverConfig = values['server-config'];
if (!serverConfig) {
  console.log(`run: demo account: ${demoAccount.login} / ${demoAccount.password} (testing/fake-service/README.md lists the other users)`);
  console.log('run: proxy address: 127.0.0.1 and a port the client chooses at each start; it is printed here once chosen, and carries traffic once you connect');
  // The same ports as last time, so the addresses the client stored from the last run still answer.
  const kept = keptPorts();
  service = await startDefaultService({ ports: kept, stateFile: serviceState });
  keepPorts(service.ports);
  if (service.stateProblem) console.log(`run: ${service.stateProblem}`);
  if (kept.service && kept.service !== service.ports.service) {
    console.log(`run: port ${kept.service} of the fake service is taken, so it listens on ${service.ports.service} now; ` +
      'the client finds it through the installation\'s config.json once the stored address fails');
  }
  serverConfig = service.serverConfigUrls[0];
  console.log(`run: a page to fetch through the proxy: ${service.demoPage}`);
  console.log(`run: fake service at ${service.url} (control: ${service.control}); ` +
    `upstream nodes: http 127.0.0.1:${service.nodes.http}, socks5 127.0.0.1:${service.nodes.socks}`);
  console.log(`run: the fake service keeps its accounts and sign-ins in ${serviceState}; delete it to start again from the seeded ones`);
} else {
  console.log('run: proxy address: 127.0.0.1 and a port the client chooses at each start; it is printed here once chosen');
}
const apiServer = await pointInstallation(serverConfig, {
  endpointKey: values['endpoint-key'],
  endpointIv: values['endpoint-iv'],
});
console.log(`run: the client uses the service at ${apiServer}`);

// The web engine's start-up report is of no use here.
const env = { QT_LOGGING_RULES: 'qt.webenginecontext=false', ...process.env };
if (process.getuid?.() === 0) {
  // The engine's sandbox needs user namespaces that a root process (a container) does not get.
  env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  console.log('run: running as root, so the web engine\'s sandbox is off; run as a normal user to keep it on');
  // The desktop's browser refuses to run as root: links go to one that does.
  if (!env.MORVANE_OPENER) {
    env.MORVANE_OPENER = join(root, 'scripts', 'open-as-root');
    console.log('run: running as root, so links open in Chromium without its sandbox (scripts/open-as-root); the desktop\'s browser would refuse to start');
  }
}

const systemProxy = readSystemProxy();
const startedAt = Date.now();
const child = spawn(client, [], { env, stdio: 'inherit' });
// Ctrl-C in the terminal reaches the client too; a signal sent to this process alone is passed on.
// The client answers either by its exit path, which stops its cores.
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => child.kill(signal));

let shownPort;
const watch = setInterval(() => {
  const port = proxyPortSince(startedAt);
  if (!port || port === shownPort) return;
  shownPort = port;
  const page = service ? ` ${service.demoPage}` : ' <address>';
  console.log(`run: proxy address: 127.0.0.1:${port} (HTTP and SOCKS5); once connected: curl -x http://127.0.0.1:${port}${page}`);
}, 500);

const code = await new Promise((resolve) => child.on('exit', (status, signal) => resolve(status ?? (signal ? 128 : 1))));
clearInterval(watch);
await service?.stop();
const failed = restoreSystemProxy(systemProxy);
if (failed.length > 0) console.error(`run: could not put back the desktop's proxy settings: ${failed.join(', ')}`);
process.exit(code);
