'use strict';
// The native benches the start-up issue's figures come from, run from the build folder (./test builds
// them): the records bench (the configuration request's typed read against DOM parsers) and the
// configuration-update bench (the update against the JSON read, and where its time goes). Each
// prints its medians beside its fastest runs and judges its goals on the medians.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { buildDir } = require('../lib/app');

let failed = false;
for (const [folder, name] of [['records', 'bench_records'], ['config_pipeline', 'bench_config_pipeline']]) {
  const program = path.join(buildDir, 'bench', folder, name);
  if (!fs.existsSync(program)) {
    console.error(`${program} is missing: run scripts/build ${name}`);
    failed = true;
    continue;
  }
  console.log(`==> ${name}`);
  const run = spawnSync(program, ['--benchmark_format=console'], { stdio: ['ignore', 'inherit', 'inherit'] });
  if (run.status !== 0) failed = true;
}
process.exit(failed ? 1 : 0);
