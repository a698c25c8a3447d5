// Checks the page's import rules (see README.md): every import in src/ points down the layer order
// (a file may use its own layer and the layers below it, never one above); outside its folder a
// feature is imported only through its front door, `@/features/<name>`; features form no cycle.
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { dirname, join, relative, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

/** Lowest first; folders on one line are one layer and may use each other. */
export const LAYERS = [
  ['lib', 'assets'],
  ['i18n'],
  ['records'],
  ['shell'],
  ['bridge'],
  ['core'],
  ['errors'],
  ['state'],
  ['api'],
  ['features'],
]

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

/** The feature folder a path lies in, or nothing outside `features/<name>/`. */
function featureOf(srcDir, path) {
  const parts = relative(srcDir, path).split(sep)
  return parts[0] === 'features' && parts.length > 1 ? parts[1] : undefined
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

/** Every import of a file of src into src: its text and the path it names. */
function importsOf(srcDir, file) {
  const found = []
  for (const match of readFileSync(file, 'utf8').matchAll(importPattern)) {
    const specifier = match[1] ?? match[2] ?? match[3]
    const to = target(srcDir, file, specifier)
    if (to !== undefined) found.push({ specifier, to })
  }
  return found
}

/** Each cycle of the feature graph once, as "a -> b -> a" (Tarjan's strongly connected parts). */
function featureCycles(graph) {
  const index = new Map()
  const low = new Map()
  const stack = []
  const onStack = new Set()
  const cycles = []
  let next = 0
  const visit = (node) => {
    index.set(node, next)
    low.set(node, next)
    next += 1
    stack.push(node)
    onStack.add(node)
    for (const to of graph.get(node) ?? []) {
      if (!index.has(to)) {
        visit(to)
        low.set(node, Math.min(low.get(node), low.get(to)))
      } else if (onStack.has(to)) {
        low.set(node, Math.min(low.get(node), index.get(to)))
      }
    }
    if (low.get(node) !== index.get(node)) return
    const part = []
    let member
    do {
      member = stack.pop()
      onStack.delete(member)
      part.push(member)
    } while (member !== node)
    if (part.length > 1) cycles.push(cyclePath(graph, part.sort()))
  }
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) visit(node)
  return cycles
}

/** One round trip through a strongly connected part, from its first member by name. */
function cyclePath(graph, part) {
  const members = new Set(part)
  const start = part[0]
  // Breadth first from the start back to it, inside the part: the shortest round trip.
  const previous = new Map()
  const queue = [start]
  while (queue.length > 0) {
    const node = queue.shift()
    for (const to of [...(graph.get(node) ?? [])].sort()) {
      if (!members.has(to) || previous.has(to)) continue
      previous.set(to, node)
      if (to === start) queue.length = 0
      else queue.push(to)
    }
  }
  const path = [start]
  for (let node = previous.get(start); node !== start; node = previous.get(node)) path.unshift(node)
  path.unshift(start)
  return path.join(' -> ')
}

/** Every import that breaks a rule, and every file without a layer, as a readable line. */
export function findViolations(srcDir) {
  const problems = []
  const featureGraph = new Map()
  for (const file of sourceFiles(srcDir)) {
    const from = layerOf(srcDir, file)
    const name = relative(srcDir, file)
    if (from === undefined) {
      problems.push(`${name}: its folder has no place in the layer order`)
      continue
    }
    const ownFeature = featureOf(srcDir, file)
    for (const { specifier, to } of importsOf(srcDir, file)) {
      if (!to.startsWith(srcDir + sep)) {
        problems.push(`${name}: imports ${specifier}, outside src`)
        continue
      }
      const layer = layerOf(srcDir, to)
      if (layer === undefined || layer > from) {
        problems.push(
          `${name} (${describe(from)}) imports ${specifier} (${layer === undefined ? 'no layer' : describe(layer)}): dependencies point down only`,
        )
        continue
      }
      const feature = featureOf(srcDir, to)
      if (feature === undefined || feature === ownFeature) continue
      if (specifier !== `@/features/${feature}`) {
        problems.push(
          `${name} imports ${specifier}: outside its folder a feature is imported only as @/features/${feature}`,
        )
      }
      if (ownFeature !== undefined) {
        if (!featureGraph.has(ownFeature)) featureGraph.set(ownFeature, new Set())
        featureGraph.get(ownFeature).add(feature)
      }
    }
  }
  for (const cycle of featureCycles(featureGraph)) problems.push(`features form a cycle: ${cycle}`)
  return problems
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const srcDir = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'src'))
  const problems = findViolations(srcDir)
  for (const line of problems) console.error(line)
  if (problems.length > 0) process.exit(1)
  console.log('layers: every import points down, features are reached through their front door, without cycles')
}
