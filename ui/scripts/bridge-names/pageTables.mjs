// The names the page calls and answers, read from its TypeScript under ui/src:
// the tables of src/bridge/methods.ts (NativeMethods, AppMethods) and
// src/shell/commands.ts (Commands, Events), what every call that names one
// of their entries sends (or, for app:: methods, reads), found through the
// compiler's types so that spreads and optional parts count as they run, and
// the method names written out elsewhere (the fake shell answers them by name:
// the shell sits below the bridge and cannot import its table).
import { readdirSync, statSync } from 'node:fs'
import { join, relative, sep } from 'node:path'
import ts from 'typescript'

/** Where each table is declared, relative to the UI folder. */
export const PAGE_TABLES = {
  native: { file: 'src/bridge/methods.ts', name: 'NativeMethods' },
  app: { file: 'src/bridge/methods.ts', name: 'AppMethods' },
  commands: { file: 'src/shell/commands.ts', name: 'Commands' },
  events: { file: 'src/shell/commands.ts', name: 'Events' },
}

function typeScriptFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) return typeScriptFiles(path)
    return name.endsWith('.ts') ? [path] : []
  })
}

function createProgram(uiDir) {
  return ts.createProgram(typeScriptFiles(join(uiDir, 'src')), {
    target: ts.ScriptTarget.ES2021,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    strict: true,
    noEmit: true,
    skipLibCheck: true,
    types: [],
    baseUrl: uiDir,
    paths: { '@/*': ['src/*'] },
  })
}

const METHOD_NAME = /^(?:native|app)::[A-Za-z0-9:]+$/

const unwrap = (node) =>
  ts.isAsExpression(node) || ts.isSatisfiesExpression(node) || ts.isParenthesizedExpression(node)
    ? unwrap(node.expression)
    : node

/** The entries of one table: key -> {value, where}, and the declaration they belong to. */
function readTable(program, uiDir, { file, name }) {
  const source = program.getSourceFile(join(uiDir, file))
  const entries = new Map()
  let declaration
  source?.forEachChild(function visit(node) {
    if (ts.isVariableDeclaration(node) && node.name.getText(source) === name && node.initializer) {
      declaration = node
      const literal = unwrap(node.initializer)
      if (!ts.isObjectLiteralExpression(literal)) return
      for (const property of literal.properties) {
        if (!ts.isPropertyAssignment(property) || !ts.isStringLiteralLike(property.initializer)) continue
        entries.set(property.name.getText(source), {
          value: property.initializer.text,
          where: whereIs(uiDir, property),
        })
      }
      return
    }
    node.forEachChild(visit)
  })
  return { entries, declaration }
}

function whereIs(uiDir, node) {
  const source = node.getSourceFile()
  const line = source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1
  return `ui/${relative(uiDir, source.fileName).split(sep).join('/')}:${line}`
}

/** The keys of an object type ({key, required}), or nothing for a type without fixed keys. */
function keysOf(checker, type) {
  if (type.getCallSignatures().length > 0) return undefined
  if (checker.getIndexInfosOfType(type).length > 0) return undefined
  if (!(type.flags & ts.TypeFlags.Object) && !type.isIntersection()) return undefined
  return checker.getPropertiesOfType(type).map((symbol) => ({
    key: symbol.getName(),
    required: !(symbol.flags & ts.SymbolFlags.Optional),
  }))
}

/** The declaration a property access such as `C.readFile` or `NativeMethods.dirs` reaches. */
function tableOf(checker, node, declarations) {
  if (!ts.isPropertyAccessExpression(node)) return undefined
  let symbol = checker.getSymbolAtLocation(node.expression)
  if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol)
  const declaration = symbol?.valueDeclaration
  return declarations.find(([, declared]) => declared === declaration)?.[0]
}

/** The keys of an object() schema that a function's body checks a value against. */
function schemaKeysIn(checker, body) {
  let keys
  body.forEachChild(function visit(node) {
    if (keys) return
    if (ts.isIdentifier(node)) {
      const declaration = checker.getSymbolAtLocation(node)?.valueDeclaration
      const schema = declaration && ts.isVariableDeclaration(declaration) ? declaration.initializer : undefined
      if (schema && ts.isCallExpression(schema) && schema.expression.getText() === 'object') {
        const [shape] = schema.arguments
        if (shape && ts.isObjectLiteralExpression(shape)) {
          keys = shape.properties.filter(ts.isPropertyAssignment).map((property) => ({
            key: property.name.getText(),
            required: !/^optional\(/.test(property.initializer.getText()),
          }))
          return
        }
      }
    }
    node.forEachChild(visit)
  })
  return keys
}

/**
 * Everything the comparison needs from the page under uiDir: its tables, the
 * calls that send commands and native:: methods (with the keys sent, or
 * nothing when no keys can be told), and the keys its app:: handlers read.
 */
export function readPageTables(uiDir) {
  const program = createProgram(uiDir)
  const checker = program.getTypeChecker()
  const tables = {}
  const declarations = []
  for (const [table, place] of Object.entries(PAGE_TABLES)) {
    const { entries, declaration } = readTable(program, uiDir, place)
    tables[table] = entries
    if (declaration) declarations.push([table, declaration])
  }

  const tableEntries = new Set(
    declarations.flatMap(([, declaration]) => {
      const literal = unwrap(declaration.initializer)
      return ts.isObjectLiteralExpression(literal) ? literal.properties.map((property) => property.initializer) : []
    }),
  )

  const sends = []
  const reads = []
  const spelt = []
  for (const source of program.getSourceFiles()) {
    if (source.isDeclarationFile || !source.fileName.startsWith(join(uiDir, 'src') + sep)) continue
    source.forEachChild(function visit(node) {
      node.forEachChild(visit)
      if (ts.isStringLiteralLike(node) && METHOD_NAME.test(node.text) && !tableEntries.has(node)) {
        spelt.push({ name: node.text, where: whereIs(uiDir, node) })
      }
      if (!ts.isCallExpression(node) || node.arguments.length === 0) return
      const [first, ...rest] = node.arguments
      const table = tableOf(checker, first, declarations)
      if (!table) return
      const entry = tables[table].get(first.name.text)
      if (!entry) return
      const at = whereIs(uiDir, node)
      if (table === 'commands') {
        const [args] = rest
        const keys = args ? keysOf(checker, checker.getTypeAtLocation(args)) : []
        // A function after the name registers something rather than sending it.
        if (args && checker.getTypeAtLocation(args).getCallSignatures().length > 0) return
        sends.push({ table, name: entry.value, keys, where: at })
      } else if (table === 'native') {
        const json = rest.find(
          (arg) => ts.isCallExpression(arg) && arg.expression.getText() === 'JSON.stringify' && arg.arguments[0],
        )
        const keys = json ? keysOf(checker, checker.getTypeAtLocation(json.arguments[0])) : undefined
        sends.push({ table, name: entry.value, keys, where: at })
      } else if (table === 'app') {
        const handler = rest.find((arg) => ts.isArrowFunction(arg) || ts.isFunctionExpression(arg))
        reads.push({ name: entry.value, keys: handler ? schemaKeysIn(checker, handler.body) : undefined, where: at })
      }
    })
  }
  return { tables, sends, reads, spelt }
}
