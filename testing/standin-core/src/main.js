// Command line: `core [-t] [-d HOME] [-f FILE]`. With -t the file is only
// checked: one line on standard output, exit 0 or 1, no port bound.
import path from 'node:path';
import { ConfigError, loadConfig } from './config.js';
import { Core } from './core.js';
import { readFaults } from './faults.js';
import { log } from './log.js';

const USAGE = 'usage: core [-t] [-d home directory] [-f configuration file]';

export function parseArguments(argv) {
  const options = { test: false, home: undefined, file: undefined };
  for (let i = 0; i < argv.length; i += 1) {
    const flag = argv[i];
    if (flag === '-t') options.test = true;
    else if (flag === '-d' || flag === '-f') {
      const value = argv[i + 1];
      if (value === undefined) return { error: `${flag} needs a value` };
      options[flag === '-d' ? 'home' : 'file'] = value;
      i += 1;
    } else return { error: `unknown argument ${flag}` };
  }
  const home = path.resolve(options.home ?? process.cwd());
  const file = options.file === undefined ? path.join(home, 'config.yaml') : path.resolve(options.file);
  return { test: options.test, home, file };
}

function testFile(options, faults) {
  if (faults.testHang) {
    setInterval(() => {}, 1 << 30);
    return;
  }
  if (faults.testFail !== undefined) {
    if (faults.testFail !== '') process.stdout.write(`${faults.testFail}\n`);
    process.exitCode = 1;
    return;
  }
  try {
    loadConfig(options.file, options.home);
    process.stdout.write(`configuration file ${options.file} test is successful\n`);
  } catch (error) {
    if (!(error instanceof ConfigError)) throw error;
    process.stdout.write(`configuration file ${options.file} test failed: ${error.message}\n`);
    process.exitCode = 1;
  }
}

async function run(options, faults) {
  let core;
  try {
    core = new Core(loadConfig(options.file, options.home), faults);
    await core.start();
  } catch (error) {
    log.error(`cannot start: ${error.message}`);
    process.stderr.write(`cannot start: ${error.message}\n`);
    core?.shutdown();
    process.exit(1);
  }
  if (faults.exitAfterMs > 0) {
    setTimeout(() => {
      log.error(`exiting with status ${faults.exitCode} (fault switch)`);
      process.exit(faults.exitCode);
    }, faults.exitAfterMs);
  }
  return core;
}

export async function main(argv) {
  const options = parseArguments(argv);
  if (options.error) {
    process.stderr.write(`${options.error}\n${USAGE}\n`);
    process.exitCode = 2;
    return;
  }
  const faults = readFaults(process.env, options.file);
  let core = null;
  for (const signal of ['SIGTERM', 'SIGINT']) {
    process.on(signal, () => {
      core?.shutdown();
      if (!options.test) log.info(`${signal} received, stopped`);
      process.exit(0);
    });
  }
  // Named only once the signal handlers are in place, so a named process always ends cleanly.
  process.title = 'core';
  if (options.test) {
    testFile(options, faults);
    return;
  }
  process.on('uncaughtException', (error) => log.connError(`unexpected: ${error.stack ?? error.message}`));
  core = await run(options, faults);
}
