import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { apiErrorText } from '@/errors/errorTexts'
import { BaseDao, Database, type Migration, type SqlPlugin } from './Database'

export const ContentType = { OTHER: 0, IMAGE: 1, FILE: 4, INSTALLER: 6 } as const
export type ContentType = (typeof ContentType)[keyof typeof ContentType]

export interface DownloadRecord {
  id: number
  /** The address as requested, query included. */
  url: string
  /** Relative to the download folder. */
  path: string
  /** Server time of the download, ms. */
  time: number
  contentType: number
}

export class RecordDao extends BaseDao {
  async createTable(): Promise<void> {
    await this.execute(
      'CREATE TABLE IF NOT EXISTS record (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, url TEXT, path TEXT, time INTEGER NOT NULL, contentType INTEGER NOT NULL)',
    )
  }

  async selectByUrl(url: string): Promise<DownloadRecord | undefined> {
    const [row] = await this.select<DownloadRecord>('SELECT * from record WHERE url = $1 LIMIT 1', [url])
    return row
  }

  /** The new record's id. */
  async insert(record: Omit<DownloadRecord, 'id'>): Promise<number> {
    const [, id] = await this.execute('INSERT into record (url, path, time, contentType) VALUES ($1, $2, $3, $4)', [
      record.url,
      record.path,
      record.time,
      record.contentType,
    ])
    return id
  }

  /** Rows affected. */
  async deleteById(id: number): Promise<number> {
    const [affected] = await this.execute('DELETE from record WHERE id = $1', [id])
    return affected
  }
}

export const DOWNLOAD_DB_VERSION = 2

/** "download.db": what was downloaded where. */
export class DownloadDatabase extends Database {
  readonly recordDao = this.createDao(RecordDao)

  constructor(sql: SqlPlugin) {
    super(sql, DOWNLOAD_DB_VERSION)
  }

  protected daos(): BaseDao[] {
    return [this.recordDao]
  }
}

/** Opens, closes and hands out the download database. */
export class DatabaseHelper {
  private database: DownloadDatabase | undefined
  /** The open in progress: work asked for meanwhile waits for it rather than fail. */
  private opening: Promise<void> | undefined

  constructor(
    private readonly sql: SqlPlugin,
    private readonly migrations: Migration[] = [],
  ) {}

  open(path: string): Promise<void> {
    const opening = (async () => {
      await this.close()
      const database = new DownloadDatabase(this.sql)
      await database.open(path, this.migrations)
      this.database = database
    })()
    this.opening = opening
    const settled = () => {
      if (this.opening === opening) this.opening = undefined
    }
    opening.then(settled, settled)
    return opening
  }

  async close(): Promise<void> {
    const open = this.database
    this.database = undefined
    await open?.close()
  }

  async doDB<T>(fn: (database: DownloadDatabase) => Promise<T>): Promise<T> {
    await this.opening?.catch(() => undefined)
    if (!this.database) throw new ApiError(ApiErrorCode.FAILED, apiErrorText('db_not_open'))
    return fn(this.database)
  }
}
