import { Observable, type Subscriber } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import type { DownloadProgress } from '@/bridge/HybridManager'
import type { DownloadService } from '@/core/hub/CentralHub'
import { PathUtil } from '@/lib/PathUtil'
import { ContentType, type DatabaseHelper } from './database/DownloadDatabase'
import { md5Hex } from './md5'
import { downloadText } from './texts'

/** What the download manager takes from the rest of the page. */
export interface DownloadPorts {
  database: DatabaseHelper
  downloadDir: string
  exists(path: string): Promise<boolean>
  removeFile(path: string): Promise<void>
  /** The file's SHA-256, lower-case hexadecimal (computed natively). */
  sha256(path: string): Promise<string>
  /** The native download with its SHA-256 check (resolves when the file is in place). */
  download(
    url: string,
    sha256: string | undefined,
    path: string,
    progress: (p: DownloadProgress) => void,
  ): Promise<unknown>
  /** Ends the native downloads to this path (their partial files are removed; they fail). */
  cancel(path: string): Promise<void>
  /** Server time, ms. */
  now(): number
  logger: { w(text: string, error?: unknown): void }
}

interface Waiter {
  subscriber: Subscriber<string>
  progress: ((p: DownloadProgress) => void) | undefined
}

interface Running {
  contentType: number
  waiters: Set<Waiter>
  /** False once every caller left or the download was removed. */
  listening: boolean
  /** Where the native download writes. */
  path: string
}

const CONTENT_FOLDERS: Record<number, string> = {
  [ContentType.IMAGE]: 'image',
  [ContentType.FILE]: 'file',
  [ContentType.INSTALLER]: 'installer',
}

/** Where a download is kept, relative to the download folder. */
export function relativeDownloadPath(url: string, contentType: number, fileName?: string): string {
  const folder = CONTENT_FOLDERS[contentType] ?? 'other'
  let path: string
  try {
    path = new URL(url).pathname
  } catch {
    path = url.split(/[?#]/)[0] ?? ''
  }
  const segment = path.slice(path.lastIndexOf('/') + 1)
  const dot = segment.lastIndexOf('.')
  const extension = dot < 0 ? '' : segment.slice(dot)
  return PathUtil.join(...[folder, ...(fileName ? [fileName] : []), md5Hex(url) + extension])
}

/** The SHA-256 a download address carries in its query parameter "sha256". */
export function sha256OfUrl(url: string): string | undefined {
  try {
    return new URL(url).searchParams.get('sha256') ?? undefined
  } catch {
    return undefined
  }
}

const failed = (text: string) => new ApiError(ApiErrorCode.FAILED, text)

/** Downloads through the native side and reuses earlier downloads of the same address. */
export class DownloadManager implements DownloadService {
  private readonly running = new Map<string, Running>()

  constructor(private readonly ports: DownloadPorts) {}

  /** One value, the local full path, then complete. */
  download(
    url: string,
    sha256: string | undefined,
    contentType: number,
    force: boolean,
    fileName?: string,
    progress?: (p: DownloadProgress) => void,
  ): Observable<string> {
    return new Observable<string>((subscriber) => {
      const waiter: Waiter = { subscriber, progress }
      let joined: Running | undefined
      let left = false
      this.begin(url, sha256, contentType, force, fileName, waiter).then(
        (running) => {
          joined = running
          if (left && running) this.leave(url, running, waiter)
        },
        (error: unknown) => {
          if (!left) subscriber.error(error instanceof ApiError ? error : failed(errorText(error)))
        },
      )
      return () => {
        left = true
        if (joined) this.leave(url, joined, waiter)
      }
    })
  }

  /** Fails a running download of the address for all its callers, then removes the cached file and its record. */
  removeDownloadByUrl(url: string): Observable<void> {
    return new Observable<void>((subscriber) => {
      const running = this.running.get(url)
      if (running) {
        this.stop(url, running)
        for (const waiter of running.waiters) waiter.subscriber.error(ApiError.canceled())
      }
      this.removeCached(url).then(
        () => subscriber.complete(),
        (error: unknown) => subscriber.error(failed(errorText(error))),
      )
    })
  }

  /** How many callers wait for a running download of the address (0: none runs). */
  waitingCallers(url: string): number {
    return this.running.get(url)?.waiters.size ?? 0
  }

  private async removeCached(url: string): Promise<void> {
    await this.ports.database.doDB(async (db) => {
      const record = await db.recordDao.selectByUrl(url)
      if (!record) return
      const full = this.fullPath(record.path)
      if (await this.ports.exists(full)) await this.ports.removeFile(full)
      await db.recordDao.deleteById(record.id)
    })
  }

  /** Answers the waiter at once (cache) or returns the running download it joined. */
  private async begin(
    url: string,
    sha256: string | undefined,
    contentType: number,
    force: boolean,
    fileName: string | undefined,
    waiter: Waiter,
  ): Promise<Running | undefined> {
    // An installer is opened after download, so it must always have a digest to be checked against.
    if (contentType === ContentType.INSTALLER && !sha256)
      throw failed('An installer needs a SHA-256 to check it against')
    let record
    try {
      record = await this.ports.database.doDB((db) => db.recordDao.selectByUrl(url))
      if (record && !(await this.ports.exists(this.fullPath(record.path)))) {
        await this.ports.database.doDB((db) => db.recordDao.deleteById(record!.id))
        record = undefined
      }
    } catch (error) {
      throw error instanceof ApiError ? error : failed(errorText(error))
    }
    if (!force && record) {
      if (record.contentType !== contentType) throw failed(downloadText('download_wrong_content_type'))
      if (await this.stillValid(record.path, record.id, contentType, sha256)) {
        waiter.subscriber.next(this.fullPath(record.path))
        waiter.subscriber.complete()
        return undefined
      }
    }
    const running = this.running.get(url)
    if (running) {
      if (running.contentType !== contentType) throw failed(downloadText('download_wrong_content_type'))
      running.waiters.add(waiter)
      return running
    }
    const relative = relativeDownloadPath(url, contentType, fileName)
    const started: Running = { contentType, waiters: new Set([waiter]), listening: true, path: this.fullPath(relative) }
    this.running.set(url, started)
    void this.run(url, sha256, contentType, relative, started)
    return started
  }

  /**
   * A cached installer is checked against its digest again before it is
   * handed out: the file may have been changed since it was downloaded.
   */
  private async stillValid(
    path: string,
    id: number,
    contentType: number,
    sha256: string | undefined,
  ): Promise<boolean> {
    if (contentType !== ContentType.INSTALLER) return true
    const full = this.fullPath(path)
    try {
      if ((await this.ports.sha256(full)) === sha256!.toLowerCase()) return true
    } catch (error) {
      this.ports.logger.w(`Check of cached installer failed: ${full}`, error)
    }
    this.ports.logger.w(`Cached installer does not match its SHA-256, downloading again: ${full}`)
    await this.ports.removeFile(full).catch(() => undefined)
    await this.ports.database.doDB((db) => db.recordDao.deleteById(id))
    return false
  }

  private async run(url: string, sha256: string | undefined, contentType: number, relative: string, running: Running) {
    const full = running.path
    let outcome: { path: string } | { error: unknown }
    try {
      await this.ports.download(url, sha256, full, (p) => {
        if (running.listening) for (const w of running.waiters) w.progress?.(p)
      })
      if (!running.listening) {
        // Done before the cancel arrived: the file is nobody's (it has no record), unless a new
        // download of the address writes it again.
        if (!this.running.has(url)) await this.ports.removeFile(full).catch(() => undefined)
        return
      }
      try {
        await this.ports.database.doDB((db) =>
          db.recordDao.insert({ url, path: relative, time: this.ports.now(), contentType }),
        )
        outcome = { path: full }
      } catch {
        await this.ports.removeFile(full).catch(() => undefined)
        outcome = { error: failed(downloadText('save_download_record_failed')) }
      }
    } catch (error) {
      outcome = { error: ApiError.from(error) }
    }
    if (!running.listening) return
    running.listening = false
    this.running.delete(url)
    for (const { subscriber } of running.waiters) {
      if ('path' in outcome) {
        subscriber.next(outcome.path)
        subscriber.complete()
      } else {
        subscriber.error(outcome.error)
      }
    }
  }

  /** The last caller leaving ends the download: nobody wants the file, and a half of it must not stay. */
  private leave(url: string, running: Running, waiter: Waiter): void {
    running.waiters.delete(waiter)
    if (running.waiters.size > 0 || !running.listening) return
    this.stop(url, running)
  }

  /** Forgets the download and ends the native one, whose partial file goes with it. */
  private stop(url: string, running: Running): void {
    running.listening = false
    if (this.running.get(url) === running) this.running.delete(url)
    this.ports
      .cancel(running.path)
      .catch((error: unknown) => this.ports.logger.w(`Cancel download failed: ${url}`, error))
  }

  private fullPath(relative: string): string {
    return PathUtil.join(this.ports.downloadDir, relative)
  }
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}
