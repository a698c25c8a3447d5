// Builds the UI and the page-test app, bundles the fake shell, then runs the page specs in
// headless Chromium (Debian's, never a downloaded one).
import { spawnSync } from 'node:child_process'
import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'vite'
import * as esbuild from 'esbuild'
import { appDist } from './harness.mjs'

const ui = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
const started = Date.now()

// The application is built into a folder of the page tests' own: the installation's build writes
// dist/, and ./test runs the two at once.
await build({ root: ui, configFile: join(ui, 'vite.config.ts'), build: { outDir: appDist }, logLevel: 'warn' })
await build({ configFile: join(ui, 'vite.pagetest.config.ts'), logLevel: 'warn' })
await esbuild.build({
  entryPoints: [join(ui, 'src/shell/fake/inject.ts')],
  bundle: true,
  format: 'iife',
  target: 'chrome102',
  // The fake installation's "config.json" carries this build's identifier, as a real one does.
  define: { __PLATFORM_ID__: JSON.stringify(readFileSync(join(ui, 'platform.id'), 'utf8').trim()) },
  outfile: join(ui, '.pagetest-dist', 'fake-shell.js'),
  logLevel: 'warning',
})
console.log(`page tests: built in ${((Date.now() - started) / 1000).toFixed(1)} s`)

// `node tests/page/run.mjs home account` runs only the specs whose names hold one of the words.
const only = process.argv.slice(2)
const specs = readdirSync(join(ui, 'tests/page/specs'))
  .filter((name) => name.endsWith('.spec.mjs'))
  .filter((name) => only.length === 0 || only.some((word) => name.includes(word)))
  .map((name) => join(ui, 'tests/page/specs', name))
// A stuck test or suite fails on its own after ten minutes; the run as a whole has no limit, since its
// length is the machine's speed times the number of specs (a cap of five minutes killed the run
// midway on two busy cores).
const result = spawnSync(process.execPath, ['--test', '--test-concurrency=1', '--test-timeout=600000', ...specs], {
  stdio: 'inherit',
  env: { ...process.env, MORVANE_UI_DIR: ui },
})
process.exit(result.status ?? 1)
