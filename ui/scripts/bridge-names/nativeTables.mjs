// The names the native side answers or calls, read from its sources under src/:
// the native:: methods of the page's method table (src/hybrid/), the app::
// methods it calls on the page (src/core/hybrid/ui_calls.h), the page's
// commands and events (src/shell/, with the bridge's events from src/core/hybrid/),
// and the keys of the records their parameters are read into.
import { readdirSync, statSync } from 'node:fs'
import { join, relative, sep } from 'node:path'
import {
  blockAfter,
  enclosingFunctionBody,
  functionBody,
  literalAt,
  literalsIn,
  matchesIn,
  matching,
  readCppFile,
  where,
} from './cppSource.mjs'

const COMMAND = /^(?:plugin:[a-z]+|[a-z]+)\|[a-z0-9_]+$/
const EVENT = /^[a-z]+:\/\/[a-z][a-z-]*$/
const NATIVE_METHOD = /^native::[A-Za-z0-9:]+$/
const APP_METHOD = /^app::[A-Za-z0-9:]+$/
// Called names that are never one of the method table's handlers.
const NOT_HANDLERS = new Set(['move', 'forward', 'unexpected', 'string', 'return', 'if', 'for', 'while', 'switch'])

function cppFiles(root, folder) {
  const dir = join(root, folder)
  let names
  try {
    names = readdirSync(dir)
  } catch {
    return []
  }
  return names.flatMap((name) => {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) return cppFiles(root, join(folder, name))
    return /\.(h|cpp)$/.test(name) ? [readCppFile(path, relative(root, path).split(sep).join('/'))] : []
  })
}

/** Adds every literal of the files that matches pattern, with where it first appears. */
function collectLiterals(files, pattern, into = new Map()) {
  for (const file of files) {
    for (const literal of file.literals) {
      if (pattern.test(literal.value) && !into.has(literal.value)) into.set(literal.value, where(file, literal.start))
    }
  }
  return into
}

/** Constants whose names end in suffix ("_command", "_event"): name -> {value, file, at}. */
function namedConstants(files, suffix) {
  const constants = new Map()
  for (const file of files) {
    for (const found of matchesIn(file, new RegExp(`\\b(\\w+${suffix})\\s*=\\s*"`))) {
      const literal = literalAt(file, found.index + found[0].length - 1)
      if (literal) constants.set(found[1], { value: literal.value, file, at: literal.start })
    }
  }
  return constants
}

/** The records declared with describe(): name -> [{name, where, fields: [{key, required}]}], per file. */
function readRecords(files) {
  const records = []
  for (const file of files) {
    for (const found of matchesIn(file, /\bdescribe\s*\(\s*const\s+(\w+)\s*\*\s*\)\s*\{/)) {
      const open = found.index + found[0].length - 1
      const end = matching(file, open)
      const structure = blockAfter(file, new RegExp(`\\b(?:struct|class)\\s+${found[1]}\\s*(?::[^{;]*)?\\{`))
      const declared = structure ? file.skeleton.slice(structure.from, structure.to) : ''
      const fields = []
      for (const field of matchesIn(file, /\bfield\s*\(\s*"/, open, end)) {
        const key = literalAt(file, field.index + field[0].length - 1)
        const member = /&\s*[\w:]*::(\w+)/.exec(file.skeleton.slice(key.end, end))
        const optional = member && new RegExp(`optional\\s*<[^;]*>\\s+${member[1]}\\b`).test(declared)
        fields.push({ key: key.value, required: !optional })
      }
      records.push({ name: found[1], file, where: where(file, found.index), fields })
    }
  }
  return records
}

/** The record called name, preferring one declared in file's own unit. */
function findRecord(records, name, file) {
  const unit = unitOf(file)
  return records.find((r) => r.name === name && unitOf(r.file) === unit) ?? records.find((r) => r.name === name)
}

// A file and its header are one unit.
const unitOf = (file) => file.path.replace(/\.(h|cpp)$/, '')

/** The arguments commands read with read_arguments<Record>(args, command). */
function readCommandArguments(files, records, commandConstants) {
  const byName = new Map() // command -> records read under its own name
  const byUnit = new Map() // unit -> records read under a name passed in
  for (const file of files) {
    for (const found of matchesIn(file, /\bread_arguments\s*<\s*([\w:]+)\s*>\s*\(/)) {
      const open = found.index + found[0].length - 1
      const call = file.skeleton.slice(open + 1, matching(file, open) - 1)
      const second = call.slice(call.indexOf(',') + 1)
      const record = findRecord(records, found[1].split('::').pop(), file)
      if (!record) continue
      const offset = open + 1 + call.indexOf(',') + 1 + (second.length - second.trimStart().length)
      const literal = literalAt(file, offset)
      const constant = commandConstants.get(second.trim())
      const name = literal?.value ?? constant?.value
      if (name !== undefined) {
        byName.set(name, [...(byName.get(name) ?? []), record])
      } else {
        byUnit.set(unitOf(file), [...(byUnit.get(unitOf(file)) ?? []), record])
      }
    }
  }
  return { byName, byUnit }
}

/** The units whose code names a command, as a literal or through one of its constants. */
function unitsNaming(files, command, commandConstants) {
  const units = new Set()
  for (const file of files) {
    if (file.literals.some((literal) => literal.value === command)) units.add(unitOf(file))
  }
  for (const [identifier, constant] of commandConstants) {
    if (constant.value !== command) continue
    units.add(unitOf(constant.file))
    for (const file of files) if (new RegExp(`\\b${identifier}\\b`).test(file.skeleton)) units.add(unitOf(file))
  }
  return units
}

/** The record a method's handler reads its parameter into, following the functions it calls. */
function handlerRecord(files, records, called, depth = 0) {
  for (const name of called) {
    for (const file of files) {
      const body = functionBody(file, name)
      if (!body) continue
      const read = matchesIn(file, /\brecord_param\s*<\s*([\w:]+)\s*>/, body.from, body.to).next().value
      if (read) return findRecord(records, read[1].split('::').pop(), file)
      if (depth < 2) {
        const deeper = handlerRecord(files, records, calledNames(file, body.from, body.to), depth + 1)
        if (deeper) return deeper
      }
    }
  }
  return undefined
}

function calledNames(file, from, to) {
  const names = new Set()
  for (const found of matchesIn(file, /\b([a-z_]\w*)\s*\(/, from, to)) {
    if (!NOT_HANDLERS.has(found[1]) && file.skeleton[found.index - 1] !== '.') names.add(found[1])
  }
  return [...names]
}

/**
 * The native:: methods of the table ({"native::...", handler}): where each is registered, and the
 * record its parameter is read into. A name written elsewhere (a log text, a comment) is no method.
 */
function readMethodTable(hybridFiles, records) {
  const names = new Map()
  const parameters = new Map()
  for (const file of hybridFiles) {
    for (const literal of file.literals) {
      if (!NATIVE_METHOD.test(literal.value)) continue
      const before = file.skeleton.slice(0, literal.start).trimEnd()
      if (!before.endsWith('{')) continue
      const entryEnd = matching(file, before.length - 1)
      const record = handlerRecord(hybridFiles, records, calledNames(file, literal.end, entryEnd))
      if (!names.has(literal.value)) names.set(literal.value, where(file, literal.start))
      parameters.set(literal.value, record)
    }
  }
  return { names, parameters }
}

/** The keys the native side writes into the parameter of each app:: method it calls. */
function readAppParameters(coreHybridFiles, appConstants) {
  const keys = new Map()
  for (const file of coreHybridFiles) {
    if (!file.path.endsWith('.cpp')) continue
    for (const found of matchesIn(file, /\bui_method::(\w+)/)) {
      const name = appConstants.get(found[1])
      const body = enclosingFunctionBody(file, found.index)
      if (!name || !body) continue
      const written = literalsIn(file, body.from, body.to).filter((literal) =>
        /\.key\s*\(\s*$/.test(file.skeleton.slice(0, literal.start)),
      )
      keys.set(name, { keys: written.map((literal) => literal.value), where: where(file, found.index) })
    }
  }
  return keys
}

/** Everything the comparison needs from the native sources under root/src. */
export function readNativeTables(root) {
  const all = cppFiles(root, 'src')
  const under = (folder) => all.filter((file) => file.path.startsWith(`src/${folder}/`))
  const shell = under('shell')
  const hybrid = under('hybrid')
  const coreHybrid = under('core/hybrid')
  const records = readRecords(all)

  const commandConstants = namedConstants(shell, '_command')
  const commands = collectLiterals(shell, COMMAND)
  for (const constant of commandConstants.values()) {
    if (!commands.has(constant.value)) commands.set(constant.value, where(constant.file, constant.at))
  }
  const events = collectLiterals(shell, EVENT)
  for (const constant of namedConstants([...shell, ...coreHybrid], '_event').values()) {
    if (!events.has(constant.value)) events.set(constant.value, where(constant.file, constant.at))
  }
  const uiCalls = coreHybrid.filter((file) => file.path.endsWith('/ui_calls.h'))
  const app = collectLiterals(uiCalls, APP_METHOD)
  const appConstants = new Map()
  for (const file of uiCalls) {
    for (const found of matchesIn(file, /\b(\w+)\s*=\s*"/)) {
      const literal = literalAt(file, found.index + found[0].length - 1)
      if (literal && APP_METHOD.test(literal.value)) appConstants.set(found[1], literal.value)
    }
  }

  const commandArguments = readCommandArguments(shell, records, commandConstants)
  const methodTable = readMethodTable(hybrid, records)
  return {
    tables: { native: methodTable.names, app, commands, events },
    /** The records a command may read its arguments into; empty when it reads none. */
    commandRecords(command) {
      const own = commandArguments.byName.get(command)
      if (own) return own
      const candidates = [...unitsNaming(shell, command, commandConstants)].flatMap(
        (unit) => commandArguments.byUnit.get(unit) ?? [],
      )
      return [...new Set(candidates)]
    },
    methodRecords: methodTable.parameters,
    appParameters: readAppParameters(coreHybrid, appConstants),
  }
}
