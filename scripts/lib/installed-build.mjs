// ./run's build of the installed client (scripts/build-installation). Its output goes to
// build/run-build.log, appended under a header line, so the output of every run is kept (the
// first, long build's too) and what ./run prints about the demo account and the proxy comes
// first. On a terminal one line says how far the build is and about how long it has left.
import { spawn } from 'node:child_process';
import { appendFileSync, closeSync, mkdirSync, openSync, readSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { StringDecoder } from 'node:string_decoder';
import { BuildOutputReader, progressLine } from './build-progress.mjs';
import { buildDir, root } from './installation.mjs';

export const buildLog = join(buildDir, 'run-build.log');

/** The bytes of the log after position `from`. */
function logSince(from) {
  const file = openSync(buildLog, 'r');
  try {
    const bytes = Buffer.alloc(Math.max(statSync(buildLog).size - from, 0));
    return bytes.subarray(0, readSync(file, bytes, 0, bytes.length, from));
  } finally {
    closeSync(file);
  }
}

// Rewrites one terminal line with the build's progress every half second; returns the stop.
function showProgress(since) {
  const reader = new BuildOutputReader();
  const decoder = new StringDecoder('utf8');
  const startedAt = Date.now();
  let position = since;
  let step;
  // When the native build tool first counted in this step (configuring before it is no step of its).
  let countingSince;
  const timer = setInterval(() => {
    const bytes = logSince(position);
    position += bytes.length;
    reader.feed(decoder.write(bytes));
    if (reader.step !== step) [step, countingSince] = [reader.step, undefined];
    if (reader.total !== undefined) countingSince ??= Date.now();
    const line = progressLine(reader, (Date.now() - startedAt) / 1000, (Date.now() - (countingSince ?? Date.now())) / 1000);
    // Kept within the terminal's width (when it tells it), so that it is rewritten in place.
    const width = process.stdout.columns;
    process.stdout.write(`\r\x1b[K${width ? line.slice(0, width - 1) : line}`);
  }, 500);
  return () => {
    clearInterval(timer);
    process.stdout.write('\r\x1b[K');
  };
}

/**
 * Builds the installed client; true once it is built. A failed build prints the end of its
 * output. A signal that ends this process ends the build first (it runs in a process group of
 * its own, which Ctrl-C in the terminal does not reach) and then this process.
 */
export async function buildInstalledClient() {
  mkdirSync(buildDir, { recursive: true });
  appendFileSync(buildLog, `\n==> ./run's build, ${new Date().toISOString()}\n`);
  const since = statSync(buildLog).size;
  console.log(`run: building the client (minutes the first time; output in ${buildLog})`);

  const output = openSync(buildLog, 'a');
  const builder = spawn(join(root, 'scripts', 'build-installation'), [], { stdio: ['ignore', output, output], detached: true });
  closeSync(output);
  const ended = new Promise((resolve) => builder.on('exit', (code) => resolve(code)));

  let stoppedBy;
  const stop = (signal) => {
    stoppedBy ??= signal;
    try {
      process.kill(-builder.pid, signal);
    } catch {
      // It has ended already.
    }
  };
  const signals = ['SIGINT', 'SIGTERM', 'SIGHUP'];
  for (const signal of signals) process.on(signal, stop);
  const stopShowing = process.stdout.isTTY ? showProgress(since) : undefined;
  const code = await ended;
  stopShowing?.();
  for (const signal of signals) process.off(signal, stop);

  if (stoppedBy) {
    process.kill(process.pid, stoppedBy);
    return false;
  }
  if (code === 0) return true;
  const lines = logSince(since).toString('utf8').trimEnd().split('\n');
  console.log(lines.slice(-40).join('\n'));
  console.log(`run: the build failed; its whole output is in ${buildLog}`);
  return false;
}
