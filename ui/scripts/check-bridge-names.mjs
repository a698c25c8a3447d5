// Checks that the names crossing between the page and the native side are
// spelled alike on both: the native:: and app:: methods of the bridge
// (src/bridge/methods.ts), the page's commands and events (src/shell/commands.ts),
// the keys of the parameters sent with them, and the method names the page
// writes out beside its tables (the fake shell's). Only a whole-app run would
// notice a misspelling otherwise. `./test` runs it (scripts/test-steps/bridge-names).
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { readNativeTables } from './bridge-names/nativeTables.mjs'
import { PAGE_TABLES, readPageTables } from './bridge-names/pageTables.mjs'

const WHAT = { native: 'native method', app: 'app method', commands: 'command', events: 'event' }

const shown = (keys) => `{${keys.map(({ key, required }) => (required ? key : `${key}?`)).join(', ')}}`

/** Edit distance, to point at the name a misspelt one was meant to be. */
function distance(a, b) {
  let previous = Array.from({ length: b.length + 1 }, (_, i) => i)
  for (let i = 1; i <= a.length; i++) {
    const row = [i]
    for (let j = 1; j <= b.length; j++) {
      row[j] = Math.min(previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1))
    }
    previous = row
  }
  return previous[b.length]
}

function closest(name, names) {
  const [best] = [...names].sort((a, b) => distance(name, a) - distance(name, b))
  return best !== undefined && distance(name, best) <= Math.max(3, name.length / 5) ? best : undefined
}

function compareNames(native, page) {
  const faults = []
  for (const table of Object.keys(WHAT)) {
    const pageNames = new Map(
      [...page.tables[table].entries()].map(([key, { value, where }]) => [value, { key, where }]),
    )
    const nativeNames = native.tables[table]
    const place = `${PAGE_TABLES[table].name} of ui/${PAGE_TABLES[table].file}`
    for (const [name, { key, where }] of pageNames) {
      if (nativeNames.has(name)) continue
      const near = closest(
        name,
        [...nativeNames.keys()].filter((other) => !pageNames.has(other)),
      )
      faults.push(
        `${where}: ${WHAT[table]} "${name}" (${key}) is not a name the native side knows` +
          (near ? `; it has "${near}" (${nativeNames.get(near)})` : ''),
      )
    }
    for (const [name, where] of nativeNames) {
      if (pageNames.has(name)) continue
      const near = closest(
        name,
        [...pageNames.keys()].filter((other) => !nativeNames.has(other)),
      )
      faults.push(
        `${where}: ${WHAT[table]} "${name}" is missing from ${place}` +
          (near ? `, which has "${near}" (${pageNames.get(near).where})` : ''),
      )
    }
  }
  return faults
}

/** Method names the page writes out beside its tables (the fake shell's answers) that the tables lack. */
function compareSpeltNames(page) {
  const known = new Set([...page.tables.native.values(), ...page.tables.app.values()].map(({ value }) => value))
  return page.spelt
    .filter(({ name }) => !known.has(name))
    .map(
      ({ name, where }) =>
        `${where}: "${name}" is written out here but is no method of NativeMethods or AppMethods (ui/${PAGE_TABLES.native.file})`,
    )
}

/**
 * Whether a native record takes what the page sends: every key sent is one it
 * reads, and every key it requires is always sent.
 */
function fits(record, sent) {
  const read = new Set(record.fields.map(({ key }) => key))
  const always = new Set(sent.filter(({ required }) => required).map(({ key }) => key))
  return (
    sent.every(({ key }) => read.has(key)) && record.fields.every(({ key, required }) => !required || always.has(key))
  )
}

function compareParameters(native, page) {
  const faults = []
  for (const send of page.sends) {
    if (send.keys === undefined || !native.tables[send.table].has(send.name)) continue
    const records =
      send.table === 'commands'
        ? native.commandRecords(send.name)
        : [native.methodRecords.get(send.name)].filter(Boolean)
    if (records.length === 0) {
      if (send.keys.length > 0) {
        faults.push(
          `${send.where}: the page sends ${send.name} ${shown(send.keys)}; the native side reads no keys for it`,
        )
      }
      continue
    }
    if (records.some((record) => fits(record, send.keys))) continue
    const reads = records.map((record) => `${shown(record.fields)} (${record.name}, ${record.where})`)
    faults.push(
      `${send.where}: the page sends ${send.name} ${shown(send.keys)}; the native side reads ` +
        (reads.length === 1 ? reads[0] : `one of ${reads.join(', ')}`),
    )
  }
  for (const read of page.reads) {
    const sent = native.appParameters.get(read.name)
    if (read.keys === undefined || sent === undefined) continue
    const keys = sent.keys.map((key) => ({ key, required: true }))
    if (fits({ fields: read.keys }, keys)) continue
    faults.push(
      `${read.where}: the page reads ${read.name} as ${shown(read.keys)}; the native side sends ${shown(keys)} (${sent.where})`,
    )
  }
  return faults
}

/** Every name or key spelt differently on the two sides, as readable lines; root holds src/ and ui/. */
export function findMismatches(root) {
  const native = readNativeTables(root)
  const page = readPageTables(join(root, 'ui'))
  return [...compareNames(native, page), ...compareSpeltNames(page), ...compareParameters(native, page)]
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', '..'))
  const faults = findMismatches(root)
  for (const line of faults) console.error(line)
  if (faults.length > 0) {
    console.error(`bridge names: ${faults.length} mismatch(es) between the page and the native side`)
    process.exit(1)
  }
  console.log('bridge names: methods, commands, events and their keys match on both sides')
}
