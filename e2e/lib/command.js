'use strict';
// The tests' synchronous commands (xdotool, gsettings, the python helpers) under a time limit:
// a command stuck on the display blocks the event loop, where no test's own time limit can end
// it, and would hold the whole suite.
const childProcess = require('node:child_process');

const COMMAND_LIMIT_MS = 60000;

function execFileSync(file, args = [], options = {}) {
  return childProcess.execFileSync(file, args, { timeout: COMMAND_LIMIT_MS, killSignal: 'SIGKILL', ...options });
}

module.exports = { execFileSync };
