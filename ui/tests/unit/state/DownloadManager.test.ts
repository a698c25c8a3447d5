import { mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises'
import { createHash } from 'node:crypto'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { firstValueFrom, lastValueFrom } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ContentType, DatabaseHelper } from '@/state/database/DownloadDatabase'
import type { DownloadProgress } from '@/bridge/HybridManager'
import { DownloadManager, relativeDownloadPath } from '@/state/DownloadManager'
import { md5Hex } from '@/state/md5'
import { sqliteCliPlugin } from '../support/sqliteCli'

const RULE_URL = 'https://files.example.test/rules/out.yaml?sha256=abc'
const BODY = 'rules:\n- MATCH,PROXY\n'
const sha = (text: string) => createHash('sha256').update(text).digest('hex')
const INSTALLER_URL = `https://files.example.test/setup.bin?sha256=${sha('installer')}`

let dir: string

/** Waits (bounded) until the condition holds. */
async function until(condition: () => boolean, ms = 10_000): Promise<void> {
  const deadline = Date.now() + ms
  while (!condition()) {
    if (Date.now() > deadline) throw new Error('timed out waiting')
    await new Promise((r) => setTimeout(r, 5))
  }
}

/** Waits (bounded) until nothing is at the path. */
async function gone(path: string): Promise<void> {
  const deadline = Date.now() + 10_000
  while (
    await stat(path).then(
      () => true,
      () => false,
    )
  ) {
    if (Date.now() > deadline) throw new Error(`${path} is still there`)
    await new Promise((r) => setTimeout(r, 5))
  }
}

beforeEach(async () => {
  dir = await mkdtemp(join(tmpdir(), 'download-cache-'))
})
afterEach(() => rm(dir, { recursive: true, force: true }))

/** A download manager over real SQLite and real files; the native download is a double. */
async function setUp(options: { failWhen?: (query: string) => boolean; body?: string } = {}) {
  const sql = sqliteCliPlugin(dir, options.failWhen)
  const database = new DatabaseHelper(sql.plugin)
  await database.open('sqlite:download.db')
  const native = {
    calls: [] as { url: string; sha256: string | undefined; path: string }[],
    hold: undefined as Promise<void> | undefined,
    fail: undefined as string | undefined,
    cancels: [] as string[],
    /** A cancel that comes too late: the download had ended. */
    finishesBeforeCancel: false,
    ended: 0,
  }
  const downloadDir = join(dir, 'downloads')
  const manager = new DownloadManager({
    database,
    downloadDir,
    exists: (path) =>
      stat(path).then(
        () => true,
        () => false,
      ),
    removeFile: (path) => rm(path),
    sha256: async (path) =>
      createHash('sha256')
        .update(await readFile(path))
        .digest('hex'),
    download: (url, sha256, path, progress) =>
      nativeDownload(url, sha256, path, progress).finally(() => native.ended++),
    cancel: async (path) => void native.cancels.push(path),
    now: () => 1234,
    logger: { w: () => undefined },
  })
  async function nativeDownload(
    url: string,
    sha256: string | undefined,
    path: string,
    progress: (p: DownloadProgress) => void,
  ) {
    native.calls.push({ url, sha256, path })
    progress({ loaded: 0, total: 4 })
    if (native.hold) await native.hold
    if (native.fail) throw native.fail
    if (native.cancels.includes(path) && !native.finishesBeforeCancel) throw 'The download was cancelled'
    await mkdir(dirname(path), { recursive: true })
    await writeFile(path, url.includes('setup.bin') ? 'installer' : (options.body ?? BODY))
    progress({ loaded: 4, total: 4 })
  }
  return { manager, native, sql, downloadDir, rows: () => sql.query('SELECT url, path, time, contentType FROM record') }
}

// Every statement runs the sqlite3 program, which takes a while on a busy machine.

describe('download cache over SQLite', { timeout: 30_000 }, () => {
  it('keeps a rule file under its address digest and answers again without a download', async () => {
    const { manager, native, downloadDir, rows } = await setUp()
    const path = await firstValueFrom(manager.download(RULE_URL, 'abc', ContentType.FILE, false))
    expect(path).toBe(`${downloadDir}/file/${md5Hex(RULE_URL)}.yaml`)
    expect(await readFile(path, 'utf8')).toBe(BODY)
    expect(await rows()).toEqual([{ url: RULE_URL, path: `file/${md5Hex(RULE_URL)}.yaml`, time: 1234, contentType: 4 }])
    expect(await firstValueFrom(manager.download(RULE_URL, 'abc', ContentType.FILE, false))).toBe(path)
    expect(native.calls).toHaveLength(1)
  })

  it('downloads a file again that was deleted by hand', async () => {
    const { manager, native, rows } = await setUp()
    const path = await firstValueFrom(manager.download(RULE_URL, 'abc', ContentType.FILE, false))
    await rm(path)
    expect(await firstValueFrom(manager.download(RULE_URL, 'abc', ContentType.FILE, false))).toBe(path)
    expect(native.calls).toHaveLength(2)
    expect(await rows()).toHaveLength(1)
  })

  it('refuses an address cached as another kind', async () => {
    const { manager, native } = await setUp()
    await firstValueFrom(manager.download(RULE_URL, sha('x'), ContentType.FILE, false))
    const error = await firstValueFrom(manager.download(RULE_URL, sha('x'), ContentType.INSTALLER, false)).catch(
      (e: ApiError) => e,
    )
    expect(error).toMatchObject({ code: 0, message: 'This address was already downloaded as another kind of file' })
    expect(native.calls).toHaveLength(1)
  })

  it('lets two callers share one download, progress included', async () => {
    const { manager, native } = await setUp()
    let release!: () => void
    native.hold = new Promise((r) => (release = r))
    const progress: [string, DownloadProgress][] = []
    const first = lastValueFrom(
      manager.download(RULE_URL, 'abc', ContentType.FILE, false, undefined, (p) => progress.push(['a', p])),
    )
    await until(() => native.calls.length === 1)
    const second = lastValueFrom(
      manager.download(RULE_URL, 'abc', ContentType.FILE, false, undefined, (p) => progress.push(['b', p])),
    )
    const third = firstValueFrom(manager.download(RULE_URL, 'abc', ContentType.IMAGE, false)).catch(
      (e: ApiError) => e.message,
    )
    await until(() => manager.waitingCallers(RULE_URL) === 2)
    expect(await third).toBe('This address was already downloaded as another kind of file')
    release()
    const [a, b] = await Promise.all([first, second])
    expect(a).toBe(b)
    expect(native.calls).toHaveLength(1)
    expect(progress).toEqual([
      ['a', { loaded: 0, total: 4 }],
      ['a', { loaded: 4, total: 4 }],
      ['b', { loaded: 4, total: 4 }],
    ])
  })

  it('hands the native failure to every caller and stores nothing', async () => {
    const { manager, native, rows } = await setUp()
    native.fail = 'Checksum mismatch'
    let release!: () => void
    native.hold = new Promise((r) => (release = r))
    const results = Promise.all(
      [1, 2].map(() =>
        firstValueFrom(manager.download(RULE_URL, 'abc', ContentType.FILE, false)).catch((e: ApiError) => e.message),
      ),
    )
    await until(() => manager.waitingCallers(RULE_URL) === 2)
    release()
    expect(await results).toEqual(['Checksum mismatch', 'Checksum mismatch'])
    expect(native.calls).toHaveLength(1)
    expect(await rows()).toEqual([])
  })

  it('removes the file when its record cannot be saved', async () => {
    const { manager, downloadDir } = await setUp({ failWhen: (q) => q.startsWith('INSERT into record') })
    const error = await firstValueFrom(manager.download(RULE_URL, 'abc', ContentType.FILE, false)).catch(
      (e: ApiError) => e,
    )
    expect(error).toMatchObject({ code: 0, message: 'Failed to save the download record' })
    expect(await readdir(join(downloadDir, 'file'))).toEqual([])
  })

  it('fails with the database error when the lookup fails', async () => {
    const { manager, native } = await setUp({ failWhen: (q) => q.startsWith('SELECT * from record') })
    await expect(firstValueFrom(manager.download(RULE_URL, 'abc', ContentType.FILE, false))).rejects.toMatchObject({
      code: 0,
      message: 'database is locked',
    })
    expect(native.calls).toHaveLength(0)
  })

  it('checks a cached installer against its digest again and replaces a changed one', async () => {
    const { manager, native, rows } = await setUp()
    const path = await firstValueFrom(manager.download(INSTALLER_URL, sha('installer'), ContentType.INSTALLER, false))
    expect(await firstValueFrom(manager.download(INSTALLER_URL, sha('installer'), ContentType.INSTALLER, false))).toBe(
      path,
    )
    expect(native.calls).toHaveLength(1)
    await writeFile(path, 'tampered')
    expect(await firstValueFrom(manager.download(INSTALLER_URL, sha('installer'), ContentType.INSTALLER, false))).toBe(
      path,
    )
    expect(native.calls).toHaveLength(2)
    expect(await readFile(path, 'utf8')).toBe('installer')
    expect(await rows()).toHaveLength(1)
  })

  it('never downloads an installer without a digest', async () => {
    const { manager, native } = await setUp()
    await expect(
      firstValueFrom(manager.download('https://f/setup.bin', undefined, ContentType.INSTALLER, false)),
    ).rejects.toMatchObject({ code: 0 })
    expect(native.calls).toHaveLength(0)
  })

  it.each([
    { name: 'the native download stops', finishesBeforeCancel: false },
    { name: 'the file of a download that ended meanwhile goes', finishesBeforeCancel: true },
  ])('ends a download every caller left: $name, nothing stays', async ({ finishesBeforeCancel }) => {
    const { manager, native, downloadDir, rows } = await setUp()
    native.finishesBeforeCancel = finishesBeforeCancel
    let release!: () => void
    native.hold = new Promise((r) => (release = r))
    const subscription = manager.download(RULE_URL, 'abc', ContentType.FILE, false).subscribe()
    await until(() => native.calls.length === 1)
    subscription.unsubscribe()
    expect(manager.waitingCallers(RULE_URL)).toBe(0)
    expect(native.cancels).toEqual([native.calls[0]!.path])
    release()
    await until(() => native.ended === 1)
    await gone(native.calls[0]!.path)
    expect(await readdir(join(downloadDir, 'file')).catch(() => [])).toEqual([])
    expect(await rows()).toEqual([])
  })

  it('starts a new download of an address every caller left', async () => {
    const { manager, native } = await setUp()
    native.hold = new Promise(() => undefined)
    manager.download(RULE_URL, 'abc', ContentType.FILE, false).subscribe().unsubscribe()
    await until(() => native.calls.length === 1)
    native.hold = undefined
    native.cancels = []
    const path = await firstValueFrom(manager.download(RULE_URL, 'abc', ContentType.FILE, false))
    expect(path).toMatch(/\.yaml$/)
    expect(native.calls).toHaveLength(2)
  })

  it('cancels a running download and removes a cached one', async () => {
    const { manager, native, rows } = await setUp()
    const path = await firstValueFrom(manager.download(RULE_URL, 'abc', ContentType.FILE, false))
    let release!: () => void
    native.hold = new Promise((r) => (release = r))
    const other = 'https://files.example.test/b.yaml'
    const running = firstValueFrom(manager.download(other, undefined, ContentType.FILE, false)).catch(
      (e: ApiError) => e.code,
    )
    await until(() => native.calls.length === 2)
    await lastValueFrom(manager.removeDownloadByUrl(other), { defaultValue: undefined })
    await lastValueFrom(manager.removeDownloadByUrl(RULE_URL), { defaultValue: undefined })
    release()
    expect(await running).toBe(-1)
    await expect(stat(path)).rejects.toBeTruthy()
    expect(await rows()).toEqual([])
  })
})

describe('download paths', () => {
  it.each([
    ['https://h/a/b.yaml?x=1', ContentType.FILE, 'file/<md5>.yaml', undefined],
    ['https://h/a/setup.tar.gz', ContentType.INSTALLER, 'installer/<md5>.gz', undefined],
    ['https://h/a/b', ContentType.IMAGE, 'image/covers/<md5>', 'covers'],
    ['https://h/a.d/b', 99, 'other/<md5>', undefined],
  ])('%s as kind %d goes to %s', (url, kind, expected, fileName) => {
    expect(relativeDownloadPath(url, kind, fileName)).toBe(expected.replace('<md5>', md5Hex(url)))
  })

  it.each([
    '',
    'abc',
    'message digest',
    'x'.repeat(55),
    'y'.repeat(56),
    'z'.repeat(64),
    'https://h/规则.yaml?sha256=1',
    '1234567890'.repeat(8),
  ])('MD5 of %s matches the reference', (text) => {
    expect(md5Hex(text)).toBe(createHash('md5').update(text, 'utf8').digest('hex'))
  })
})
