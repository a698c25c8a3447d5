#!/usr/bin/env node
// What ./run does. Before anything is installed or built it settles its arguments, whether a
// client runs already (that client's window is shown then, and nothing else is done) and a
// display for the window; then it installs what is missing, builds the installed client and
// starts it with its service (run-client.mjs).
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { displayProblem } from './lib/display.mjs';
import { buildInstalledClient } from './lib/installed-build.mjs';
import { root } from './lib/installation.mjs';
import { runArgumentsOrEnd } from './lib/run-options.mjs';
import { endIfClientRuns } from './lib/running-client.mjs';

runArgumentsOrEnd(process.argv.slice(2));
await endIfClientRuns();
const problem = await displayProblem();
if (problem) {
  console.error(problem);
  process.exit(1);
}

// Installing says only what it installs (and may ask for a password).
const installed = spawnSync(join(root, 'scripts', 'install-deps'), { stdio: 'inherit' });
if (installed.status !== 0) process.exit(installed.status ?? 1);
if (!(await buildInstalledClient())) process.exit(1);
// It reads the same arguments.
await import('./run-client.mjs');
