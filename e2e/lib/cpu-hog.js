'use strict';
// Keeps every core of the machine busy: one spinning thread per core. The hog ends when its
// standard input closes, so it never outlives the process that started it, even one killed
// with SIGKILL.
const { Worker, isMainThread } = require('node:worker_threads');
const os = require('node:os');

if (isMainThread) {
  const threads = Number(process.argv[2]) || os.availableParallelism();
  for (let i = 0; i < threads; i++) new Worker(__filename);
  process.stdin.on('data', () => {});
  process.stdin.on('end', () => process.exit(0));
  process.stdin.on('error', () => process.exit(0));
  process.stdout.write(`cpu hog: ${threads} threads\n`);
} else {
  for (;;) {
    // Spin.
  }
}
