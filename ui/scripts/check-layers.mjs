// Checks that every import in src/ points down the page's layer order (see README.md):
// a file may use its own layer and the layers below it, never one above.
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { dirname, join, relative, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

/** Lowest first; folders on one line are one layer and may use each other. */
export const LAYERS = [['lib', 'assets'], ['i18n'], ['shell'], ['bridge'], ['core'], ['api', 'state'], ['features']]

// The composition root lists the modules; it sits above everything.
const ROOT_FILES = new Set(['main.ts', 'env.d.ts'])
const TOP = LAYERS.length

const importPattern =
  /(?:^|[\s;])(?:import|export)\s[^'"]*?from\s*['"]([^'"]+)['"]|import\(\s*['"]([^'"]+)['"]\s*\)|^\s*import\s*['"]([^'"]+)['"]/gm

function layerOf(srcDir, file) {
  const path = relative(srcDir, file)
  const top = path.split(sep)[0]
  if (ROOT_FILES.has(path)) return TOP
  const at = LAYERS.findIndex((folders) => folders.includes(top))
  return at < 0 ? undefined : at
}

function sourceFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) return sourceFiles(path)
    return /\.(ts|vue|mts)$/.test(name) ? [path] : []
  })
}

/** The file an import names inside src, or nothing for a package. */
function target(srcDir, file, specifier) {
  if (specifier.startsWith('@/')) return join(srcDir, specifier.slice(2))
  if (specifier.startsWith('.')) return resolve(dirname(file), specifier)
  return undefined
}

const describe = (layer) => (layer === TOP ? 'the composition root' : LAYERS[layer].join('/'))

/** Every import that points up, or into a folder without a layer, as a readable line. */
export function findViolations(srcDir) {
  const problems = []
  for (const file of sourceFiles(srcDir)) {
    const from = layerOf(srcDir, file)
    const name = relative(srcDir, file)
    if (from === undefined) {
      problems.push(`${name}: its folder has no place in the layer order`)
      continue
    }
    for (const match of readFileSync(file, 'utf8').matchAll(importPattern)) {
      const specifier = match[1] ?? match[2] ?? match[3]
      const to = target(srcDir, file, specifier)
      if (to === undefined) continue
      if (!to.startsWith(srcDir + sep)) {
        problems.push(`${name}: imports ${specifier}, outside src`)
        continue
      }
      const layer = layerOf(srcDir, to)
      if (layer === undefined || layer > from) {
        problems.push(
          `${name} (${describe(from)}) imports ${specifier} (${layer === undefined ? 'no layer' : describe(layer)}): dependencies point down only`,
        )
      }
    }
  }
  return problems
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const srcDir = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'src'))
  const problems = findViolations(srcDir)
  for (const line of problems) console.error(line)
  if (problems.length > 0) process.exit(1)
  console.log('layers: every import points down')
}
