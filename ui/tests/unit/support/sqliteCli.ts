import { execFile } from 'node:child_process'
import { join } from 'node:path'
import { promisify } from 'node:util'
import type { SqlPlugin } from '@/state/database/Database'
import { Commands, createShell, type SqlValue } from '@/shell'
import type { PageApi } from '@/shell/pageApi'
import { FakePageApi } from '@/shell/fake/fakePageApi'

const run = promisify(execFile)

function literal(value: SqlValue | undefined): string {
  if (value === null || value === undefined) return 'NULL'
  if (typeof value === 'boolean') return value ? '1' : '0'
  if (typeof value === 'number') return String(value)
  return `'${value.replace(/'/g, "''")}'`
}

/** Fills $1, $2 ... with quoted literals (the statements here have no "$" inside texts). */
function bind(query: string, values: SqlValue[] = []): string {
  return query.replace(/\$(\d+)/g, (_m, n: string) => literal(values[Number(n) - 1]))
}

async function sqlite(file: string, sql: string): Promise<unknown[]> {
  const { stdout } = await run('sqlite3', ['-json', file, sql])
  const text = stdout.trim()
  return text === '' ? [] : (JSON.parse(text.slice(text.lastIndexOf('\n[') + 1)) as unknown[])
}

/**
 * The SQL plugin over a real SQLite database file (Debian's sqlite3 program),
 * reached the way the page reaches it: the shell module's sql service over
 * the page API, whose "plugin:sql|..." commands land here and every other
 * command in the in-memory fake. `failWhen` makes matching statements fail
 * as the plugin would.
 */
export function sqliteCliPlugin(dir: string, failWhen: (query: string) => boolean = () => false) {
  const file = (db: string) => join(dir, db.replace(/^sqlite:/, ''))
  const statements: string[] = []
  const backend: SqlPlugin = {
    load: async (db) => db,
    execute: async (db, query, values) => {
      statements.push(query)
      if (failWhen(query)) throw 'database is locked'
      const [row] = (await sqlite(
        file(db),
        `${bind(query, values)};\nSELECT changes() AS n, last_insert_rowid() AS id;`,
      )) as { n: number; id: number }[]
      return [row!.n, row!.id]
    },
    select: async <Row>(db: string, query: string, values?: SqlValue[]) => {
      statements.push(query)
      if (failWhen(query)) throw 'database is locked'
      return (await sqlite(file(db), bind(query, values))) as Row[]
    },
    close: async () => true,
  }
  const fake = new FakePageApi()
  const pageApi: PageApi = {
    invoke: (command, args = {}) => {
      const a = args as { db: string; query: string; values?: SqlValue[] }
      switch (command) {
        case Commands.sqlLoad:
          return backend.load(a.db)
        case Commands.sqlExecute:
          return backend.execute(a.db, a.query, a.values)
        case Commands.sqlSelect:
          return backend.select(a.db, a.query, a.values)
        case Commands.sqlClose:
          return backend.close(a.db)
        default:
          return fake.invoke(command, args)
      }
    },
    listen: (event, handler) => fake.listen(event, handler),
  }
  const plugin: SqlPlugin = createShell(pageApi).sql
  return { plugin, statements, query: (sql: string) => sqlite(file('download.db'), sql) }
}
