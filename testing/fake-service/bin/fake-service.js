#!/usr/bin/env node
// Starts the fake service on loopback and prints one JSON line with its
// addresses once it listens. Stops on SIGINT or SIGTERM.
import { parseArgs } from 'node:util';
import { FakeService } from '../src/index.js';

const { values } = parseArgs({
  options: {
    host: { type: 'string', default: '127.0.0.1' },
    port: { type: 'string', default: '0' },
    'socks-port': { type: 'string', default: '1080' },
    'http-port': { type: 'string', default: '8888' },
    'endpoint-key': { type: 'string' },
    'endpoint-iv': { type: 'string' },
    nodes: { type: 'string', default: '3' },
    lenient: { type: 'boolean', default: false },
    state: { type: 'string' },
  },
});

const port = (text, name) => {
  const n = Number(text);
  if (!Number.isInteger(n) || n < 0 || n > 65535) {
    console.error(`fake-service: --${name} must be a port number`);
    process.exit(2);
  }
  return n;
};

const nodeCount = Number(values.nodes);
if (!Number.isInteger(nodeCount) || nodeCount < 3) {
  console.error('fake-service: --nodes must be a whole number of at least 3');
  process.exit(2);
}

let service;
try {
  service = await new FakeService({
    host: values.host,
    port: port(values.port, 'port'),
    strict: !values.lenient,
    upstreams: { socks: port(values['socks-port'], 'socks-port'), http: port(values['http-port'], 'http-port') },
    nodeCount,
    endpointKey: values['endpoint-key'],
    endpointIv: values['endpoint-iv'],
    stateFile: values.state,
  }).start();
} catch (error) {
  console.error(`fake-service: ${error.message}`);
  process.exit(1);
}

if (service.stateProblem) console.error(`fake-service: ${service.stateProblem}`);
console.log(JSON.stringify({ url: service.url, control: `${service.url}/_control`, serverConfigUrls: service.serverConfigUrls() }));

const stop = async () => {
  await service.close();
  process.exit(0);
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
