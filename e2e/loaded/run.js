'use strict';
// The whole-app suite while every core of the machine is kept busy: starts the CPU hog, runs the
// suite under Xvfb as `npm test` does, stops the hog and ends with the suite's status.
const { spawn } = require('node:child_process');
const path = require('node:path');

const e2e = path.join(__dirname, '..');
const hog = spawn(process.execPath, [path.join(e2e, 'lib', 'cpu-hog.js')], { stdio: ['pipe', 'inherit', 'inherit'] });
const suite = spawn(
  'xvfb-run',
  ['-a', '--server-args=-screen 0 1280x1024x24', process.execPath, '--test', '--test-concurrency=1', '--test-timeout=480000', ...(process.argv.slice(2).length ? process.argv.slice(2) : ['tests/'])],
  { cwd: e2e, stdio: 'inherit' },
);

function stopHog() {
  hog.stdin.end();
  hog.kill('SIGTERM');
}

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    suite.kill(signal);
  });
}

suite.on('exit', (code, signal) => {
  stopHog();
  hog.on('exit', () => process.exit(code ?? (signal ? 1 : 0)));
});
