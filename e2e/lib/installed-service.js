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

module.exports = { startServiceForInstallation };
