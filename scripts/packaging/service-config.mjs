#!/usr/bin/env node
// Points the config.json of a package's installation at the service the package is built for:
// the one named, or ./run's fake service, started here on the ports ./run keeps for as long as
// it takes to read its server configuration.
//   service-config.mjs --assets FOLDER [--server-config URL [--endpoint-key KEY --endpoint-iv IV]]
import { parseArgs } from 'node:util';
import { pointInstallation } from '../lib/installation.mjs';
import { keepPorts, keptPorts } from '../lib/kept-ports.mjs';
import { startDefaultService } from '../lib/default-service.mjs';

const { values } = parseArgs({
  options: {
    assets: { type: 'string' },
    'server-config': { type: 'string' },
    'endpoint-key': { type: 'string' },
    'endpoint-iv': { type: 'string' },
  },
});
if (!values.assets) throw new Error('--assets names the installation\'s assets folder');
const cipher = { endpointKey: values['endpoint-key'], endpointIv: values['endpoint-iv'], assets: values.assets };

if (values['server-config']) {
  const apiServer = await pointInstallation(values['server-config'], cipher);
  console.log(`package: built for the service at ${apiServer}`);
} else {
  const service = await startDefaultService({ ports: keptPorts() });
  try {
    keepPorts(service.ports);
    await pointInstallation(service.serverConfigUrls[0], cipher);
  } finally {
    await service.stop();
  }
  console.log(`package: no --server-config given, so the package is built against ./run's fake service at ${service.url}: ` +
    'the installed client finds a service only while that one runs there (README.md, "The Debian package")');
}
