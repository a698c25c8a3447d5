#!/usr/bin/env node
// Builds the package for a fake service of its own, named with --server-config, so the build
// neither needs nor moves the ports ./run keeps for its own fake service. The service runs only
// while the package reads its server configuration; the whole-app test starts one on that port.
//   package-for-fake-service.mjs SCRIPTS-PACKAGE
import { spawn } from 'node:child_process';
import { startDefaultService } from '../../scripts/lib/default-service.mjs';

const service = await startDefaultService();
const code = await new Promise((resolve) => {
  const build = spawn(process.argv[2], ['--server-config', service.serverConfigUrls[0]], { stdio: 'inherit' });
  build.on('exit', (status, signal) => resolve(status ?? (signal ? 1 : 0)));
});
await service.stop();
process.exit(code);
