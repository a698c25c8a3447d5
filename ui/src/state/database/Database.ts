import type { SqlValue } from '@/shell'

/** The shell's SQL plugin as the database needs it. */
export interface SqlPlugin {
  load(db: string): Promise<string>
  execute(db: string, query: string, values?: SqlValue[]): Promise<[number, number]>
  select<Row = Record<string, unknown>>(db: string, query: string, values?: SqlValue[]): Promise<Row[]>
  close(db: string): Promise<boolean>
}

/** A table's statements over one database. */
export abstract class BaseDao {
  constructor(protected readonly database: Database) {}

  abstract createTable(): Promise<void>

  protected execute(query: string, values: SqlValue[] = []): Promise<[number, number]> {
    return this.database.execute(query, values)
  }

  protected select<Row>(query: string, values: SqlValue[] = []): Promise<Row[]> {
    return this.database.select<Row>(query, values)
  }
}

/** Brings a database from an older version up to `endVersion`. */
export interface Migration {
  readonly endVersion: number
  migrate(database: Database): Promise<void>
}

const CREATE_VERSION =
  'CREATE TABLE IF NOT EXISTS db_version (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, version INTEGER NOT NULL)'
const SELECT_VERSION = 'SELECT * from db_version LIMIT 1'
const INSERT_VERSION = 'INSERT into db_version (version) VALUES ($1)'
const UPDATE_VERSION = 'UPDATE db_version SET version = $1'

export class VersionDao extends BaseDao {
  async createTable(): Promise<void> {
    await this.execute(CREATE_VERSION)
  }

  async version(): Promise<number | undefined> {
    const [row] = await this.select<{ version: number }>(SELECT_VERSION)
    return row?.version
  }

  async setVersion(version: number, hasRow: boolean): Promise<void> {
    await this.execute(hasRow ? UPDATE_VERSION : INSERT_VERSION, [version])
  }
}

/** One database of the SQL plugin, with its schema version and tables. */
export abstract class Database {
  private path: string | undefined
  readonly versionDao = new VersionDao(this)

  constructor(
    private readonly sql: SqlPlugin,
    readonly version: number,
  ) {}

  /** The tables other than db_version. */
  protected abstract daos(): BaseDao[]

  createDao<T extends BaseDao>(type: new (database: Database) => T): T {
    return new type(this)
  }

  async open(name: string, migrations: Migration[] = []): Promise<void> {
    this.path = await this.sql.load(name)
    await this.migration(migrations)
    await this.createAllTables()
  }

  async close(): Promise<void> {
    if (this.path !== undefined) await this.sql.close(this.path)
    this.path = undefined
  }

  /** Runs the migrations past the stored version, in order, then stores this version. */
  async migration(migrations: Migration[]): Promise<void> {
    await this.versionDao.createTable()
    const stored = await this.versionDao.version()
    if (stored === this.version) return
    if (stored !== undefined) {
      const due = migrations
        .filter((m) => m.endVersion > stored && m.endVersion <= this.version)
        .sort((a, b) => a.endVersion - b.endVersion)
      for (const migration of due) await migration.migrate(this)
    }
    await this.versionDao.setVersion(this.version, stored !== undefined)
  }

  async createAllTables(): Promise<void> {
    for (const dao of this.daos()) await dao.createTable()
  }

  execute(query: string, values: SqlValue[] = []): Promise<[number, number]> {
    return this.sql.execute(this.openPath(), query, values)
  }

  select<Row>(query: string, values: SqlValue[] = []): Promise<Row[]> {
    return this.sql.select<Row>(this.openPath(), query, values)
  }

  private openPath(): string {
    if (this.path === undefined) throw new Error('The database is not open')
    return this.path
  }
}
