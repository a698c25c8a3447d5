import { firstValueFrom, type Observable } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { Emitter } from '@/lib/Emitter'
import type { ConfigBean, RuleUrls } from '@/records/base'
import type { RuleKind } from '@/state/beans'
import type { EventSource, Logger } from '../ports'

/** The two address sets, as the API configuration and the installation's "config.json" hold them. */
export interface RuleAddresses {
  rule?: Partial<RuleUrls>
  black_rule?: Partial<RuleUrls>
}

export interface RuleSourceDeps {
  /** How the app state names this source (lastSuccess<kind>RuleUrl / Path). */
  kind: RuleKind
  /** This source's address in an address set. */
  pick(addresses: RuleAddresses): string | undefined
  /** The address of the installation's own file: that one is not downloaded. */
  builtInUrl(): string | undefined
  store: {
    getLastSuccessRuleUrl(kind: RuleKind): string | undefined
    getLastSuccessRulePath(kind: RuleKind): string | undefined
    setLastSuccessRule(kind: RuleKind, url: string | undefined, path: string | undefined): void
  }
  apiConfig: EventSource<{ ApiConfigChanged: ConfigBean }> & { getData(): ConfigBean | undefined }
  exists(path: string): Promise<boolean>
  /** Through the download cache: the local path. */
  download(url: string): Observable<string>
  removeDownload(url: string): Observable<void>
  isRuleValid(path: string): Promise<boolean>
  logger: Pick<Logger, 'e'>
}

/** The wait before each attempt of a download, ms. */
export const RULE_ATTEMPT_WAITS_MS = [0, 8000, 8000]

interface Load {
  cancelled: boolean
  timer?: ReturnType<typeof setTimeout>
  cancel?: () => void
}

/**
 * One rule file the service names: downloaded, checked by the core and cached. What it loaded
 * last is used at once on the next start; it follows every change of the API configuration.
 */
export class RuleSource extends Emitter<{ RulePathChanged: string | undefined }> {
  private started = false
  private url: string | undefined
  private path: string | undefined
  private load: Load | undefined

  constructor(private readonly deps: RuleSourceDeps) {
    super()
  }

  /** False when it was already started. */
  async start(): Promise<boolean> {
    if (this.started) return false
    this.started = true
    const { kind, store } = this.deps
    const storedPath = store.getLastSuccessRulePath(kind)
    if (storedPath !== undefined && !(await this.deps.exists(storedPath).catch(() => false))) {
      store.setLastSuccessRule(kind, undefined, undefined)
    }
    const url = store.getLastSuccessRuleUrl(kind)
    const path = store.getLastSuccessRulePath(kind)
    const both = url !== undefined && path !== undefined
    this.url = both ? url : undefined
    this.setPath(both ? path : undefined)
    const addressOf = (config: ConfigBean | undefined) => (config ? this.deps.pick(config) : undefined)
    this.follow(addressOf(this.deps.apiConfig.getData()))
    this.deps.apiConfig.on('ApiConfigChanged', (config) => this.follow(addressOf(config)))
    return true
  }

  /** The downloaded file, or nothing (the installation's file is used). */
  getPath(): string | undefined {
    return this.path
  }

  private follow(url: string | undefined): void {
    if (url === this.url) return
    this.url = url
    this.cancelLoad()
    if (url === undefined) return
    if (url === this.deps.builtInUrl()) this.setPath(undefined)
    else void this.loadFrom(url)
  }

  private async loadFrom(url: string): Promise<void> {
    const load: Load = { cancelled: false }
    this.load = load
    for (const [attempt, waitMs] of RULE_ATTEMPT_WAITS_MS.entries()) {
      if (waitMs > 0) await new Promise<void>((resolve) => (load.timer = setTimeout(resolve, waitMs)))
      if (load.cancelled) return
      try {
        const path = await this.fetch(url, load)
        if (load.cancelled) return
        this.deps.store.setLastSuccessRule(this.deps.kind, url, path)
        this.setPath(path)
        this.load = undefined
        return
      } catch (error) {
        if (load.cancelled) return
        this.deps.logger.e(`Load failed. Retry time: ${attempt}, url: ${url}`, error)
      }
    }
    this.load = undefined
  }

  /** Downloads and checks the file; a file the core refuses is dropped from the cache. */
  private async fetch(url: string, load: Load): Promise<string> {
    const download = this.deps.download(url)
    const path = await new Promise<string>((resolve, reject) => {
      const subscription = download.subscribe({ next: resolve, error: reject })
      load.cancel = () => subscription.unsubscribe()
    })
    if (load.cancelled) return path
    if (await this.deps.isRuleValid(path)) return path
    await firstValueFrom(this.deps.removeDownload(url), { defaultValue: undefined })
    throw new ApiError(ApiErrorCode.RULE_INVALID)
  }

  private cancelLoad(): void {
    const load = this.load
    if (!load) return
    this.load = undefined
    load.cancelled = true
    clearTimeout(load.timer)
    load.cancel?.()
  }

  private setPath(path: string | undefined): void {
    if (path === this.path) return
    this.path = path
    this.emit('RulePathChanged', path)
  }
}
