import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { DatabaseHelper, DownloadDatabase } from '@/state/database/DownloadDatabase'
import { sqliteCliPlugin } from '../../support/sqliteCli'

let dir: string

/** Waits (bounded) until the condition holds. */

beforeEach(async () => {
  dir = await mkdtemp(join(tmpdir(), 'download-cache-'))
})
afterEach(() => rm(dir, { recursive: true, force: true }))

/** A download manager over real SQLite and real files; the native download is a double. */

// Every statement runs the sqlite3 program, which takes a while on a busy machine.

describe('download database', { timeout: 30_000 }, () => {
  it('stores its version once and runs due migrations in order', async () => {
    const sql = sqliteCliPlugin(dir)
    const helper = new DatabaseHelper(sql.plugin)
    await helper.open('sqlite:download.db')
    await helper.open('sqlite:download.db')
    expect(await sql.query('SELECT version FROM db_version')).toEqual([{ version: 2 }])

    await sql.query('UPDATE db_version SET version = 0')
    const ran: number[] = []
    const migrations = [2, 1, 5].map((endVersion) => ({ endVersion, migrate: async () => void ran.push(endVersion) }))
    await new DatabaseHelper(sql.plugin, migrations).open('sqlite:download.db')
    expect(ran).toEqual([1, 2])
    expect(await sql.query('SELECT version FROM db_version')).toEqual([{ version: 2 }])
  })

  it('refuses work while closed, and work asked for while it opens waits for the open', async () => {
    const sql = sqliteCliPlugin(dir)
    const helper = new DatabaseHelper(sql.plugin)
    await expect(helper.doDB(async (db: DownloadDatabase) => db.version)).rejects.toMatchObject({
      code: 0,
      message: 'The database is not open',
    })
    const opened = helper.open('sqlite:download.db')
    const early = helper.doDB((db) => db.recordDao.selectByUrl('http://svc.test/rules/out.yaml'))
    await expect(early).resolves.toBeUndefined()
    await opened
  })
})
