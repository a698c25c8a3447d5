import { firstValueFrom, map, Observable } from 'rxjs'
import type { DownloadProgress } from '@/bridge/HybridManager'
import { Emitter } from '@/lib/Emitter'
import { isPlainObject } from '@/lib/schema'
import { markStart } from '@/lib/startMarks'
import { ConfigBean, ServerConfigBean, type VersionInfo } from '@/records/base'
import { ConfigProxy } from '@/state/ConfigProxy'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { builtIn, ServerConfigProxy } from '@/state/ServerConfigProxy'
import { ContentType } from '@/state/database/DownloadDatabase'
import { sha256OfUrl } from '@/state/DownloadManager'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { ApiManager } from './ApiManager'
import { decipherEndpoints } from './EndpointCipher'
import { callEndpoint } from './endpoints'
import { fromAsync } from './streams'
import { compareVersions } from './VersionUtil'

/** What the repository takes from the rest of the page. */
export interface CommonEnvironment {
  /** "Windows", "Mac", "Linux" or "unknown". */
  terminal(): string
  appVersion(): string
  /** The installation's "config.json". */
  localConfig(): Record<string, unknown>
  download(
    url: string,
    sha256: string,
    contentType: number,
    force: boolean,
    fileName: string | undefined,
    progress: ((p: DownloadProgress) => void) | undefined,
  ): Observable<string>
  open(path: string): Promise<void>
  toastError(error: unknown): void
  logger: { e(text: string, error?: unknown): void }
}

type Events = { ServerConfigChanged: ServerConfigBean; ApiConfigChanged: ConfigBean }

let instance: CommonRepository | undefined
let environmentFactory: (() => CommonEnvironment) | undefined

const failed = (text: string) => new ApiError(ApiErrorCode.FAILED, text)
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e))

/** The server and API configuration, the version check and the small base calls. */
export class CommonRepository extends Emitter<Events> {
  private readonly starters: Array<() => void> = []
  private readonly deciphered = new Map<string, Promise<string[]>>()

  static setEnvironment(factory: () => CommonEnvironment): void {
    environmentFactory = factory
  }

  static getInstance(): CommonRepository {
    if (!instance) {
      if (!environmentFactory) throw new Error('CommonRepository used before its environment was set')
      instance = new CommonRepository(environmentFactory())
    }
    return instance
  }

  static resetInstance(env?: CommonEnvironment): CommonRepository | undefined {
    instance = env ? new CommonRepository(env) : undefined
    return instance
  }

  constructor(private readonly env: CommonEnvironment) {
    super()
    ServerConfigProxy.getInstance().on('ServerConfigChanged', (config) => this.emit('ServerConfigChanged', config))
    ConfigProxy.getInstance().on('ApiConfigChanged', (config) => this.emit('ApiConfigChanged', config))
  }

  /** What runs once the API configuration is there (loaders of the other areas), in this order. */
  addConfigReadyStarter(start: () => void): void {
    this.starters.push(start)
  }

  getServerConfigFromLocal(): ServerConfigBean | undefined {
    return ServerConfigProxy.getInstance().getData()
  }

  /**
   * Discovery: with an address only that one; else every address of the
   * enciphered list once, from the last one that worked on, in order. When
   * every address of the stored list failed, the built-in list of "config.json"
   * is tried the same way: the service may have moved since it was stored.
   */
  getServerConfigFromServer(address?: string): Observable<ServerConfigBean> {
    return fromAsync(async () => {
      if (address !== undefined) return this.tryInTurn([address], 0)
      const stored = ServerConfigProxy.getInstance().getStoredData()?.data.endpoints
      const builtInText = builtIn()?.data.endpoints
      try {
        return await this.tryList(stored ? stored : builtInText)
      } catch (error) {
        if (!stored || !builtInText || builtInText === stored) throw error
        if (error instanceof ApiError && error.code === ApiErrorCode.BASE_URL_WRONG) throw error
        const builtInList = await this.decipher(builtInText).catch(() => undefined)
        if (!builtInList || builtInList.length === 0) throw error
        return this.tryInTurn(builtInList, this.startOf(builtInList))
      }
    })
  }

  private async tryList(text: string | undefined): Promise<ServerConfigBean> {
    if (!text) throw failed('Empty endpoints')
    const list = await this.decipher(text)
    return this.tryInTurn(list, this.startOf(list))
  }

  /** The index of the address that worked last time, else the first. */
  private startOf(list: string[]): number {
    const lastSuccess = AppInfoProxy.getInstance().getLastSuccessServerConfigUrl()
    return Math.max(0, list.indexOf(lastSuccess ?? ''))
  }

  /** Every address once from `start` on, round the list; the first configuration that reads well wins. */
  private async tryInTurn(list: string[], start: number): Promise<ServerConfigBean> {
    if (start >= list.length) throw failed(`IndexOutOfBounds. Index: ${start}, Size: ${list.length}`)
    let index = start
    let lastError: ApiError | undefined
    do {
      const endpoint = list[index]!
      try {
        const config = await this.fetchServerConfig(endpoint)
        AppInfoProxy.getInstance().setLastSuccessServerConfigUrl(endpoint)
        ServerConfigProxy.getInstance().setData(config)
        return config
      } catch (error) {
        lastError = ApiError.from(error)
        if (lastError.code === ApiErrorCode.BASE_URL_WRONG) throw lastError
      }
      index = (index + 1) % list.length
    } while (index !== start)
    throw lastError!
  }

  /**
   * Deciphers, ahead of the first discovery, the list it starts with: the engine's cipher takes
   * tens of milliseconds at its first use, which the start spends waiting on the native side instead.
   */
  prepareDiscovery(): void {
    const stored = ServerConfigProxy.getInstance().getStoredData()?.data.endpoints
    const text = stored ? stored : builtIn()?.data.endpoints
    if (text) this.decipher(text).catch(() => undefined)
  }

  /** Each enciphered text is deciphered once: its key and IV come from "config.json", read once. */
  private decipher(text: string): Promise<string[]> {
    let list = this.deciphered.get(text)
    if (!list) {
      list = this.decipherNow(text)
      this.deciphered.set(text, list)
    }
    return list
  }

  private async decipherNow(text: string): Promise<string[]> {
    const config = this.env.localConfig()
    let list: unknown
    try {
      list = await decipherEndpoints(text, String(config.endpointKey ?? ''), String(config.endpointIv ?? ''))
    } catch (error) {
      throw failed(errorText(error))
    }
    if (!Array.isArray(list) || !list.every((e) => typeof e === 'string')) throw failed('Wrong endpoints')
    return list as string[]
  }

  private async fetchServerConfig(endpoint: string): Promise<ServerConfigBean> {
    const url = new URL(endpoint)
    if (!url.searchParams.has('t')) url.searchParams.set('t', String(Date.now()))
    markStart('config-request')
    const response = await firstValueFrom(ApiManager.getInstance().api.get(url.toString(), { header: false }))
    markStart('config-answer')
    if (!response.ok) throw new ApiError(ApiErrorCode.FAILED, undefined, response)
    if (!isPlainObject(response.data)) throw new ApiError(ApiErrorCode.RESPONSE_ERROR, undefined, response.data)
    const config = ServerConfigBean.jsonParse(response.data)
    if (!config) throw new ApiError(ApiErrorCode.RESPONSE_ERROR, undefined, response.data)
    let api: URL
    try {
      api = new URL(config.data.apiServer)
    } catch {
      throw new ApiError(ApiErrorCode.BASE_URL_WRONG, 'Not valid url string')
    }
    if (api.pathname !== '' && api.pathname !== '/')
      throw new ApiError(ApiErrorCode.BASE_URL_WRONG, 'Url path must be empty')
    return config
  }

  getApiConfigFromLocal(): ConfigBean | undefined {
    return ConfigProxy.getInstance().getData()
  }

  getApiConfigFromServer(): Observable<ConfigBean> {
    return callEndpoint<ConfigBean>('/api/base/config').pipe(
      map((config) => {
        ConfigProxy.getInstance().setData(config)
        return config
      }),
    )
  }

  getApiConfigPreferLocal(): Observable<ConfigBean> {
    const local = this.getApiConfigFromLocal()
    return local ? fromAsync(async () => local) : this.getApiConfigFromServer()
  }

  /** The newer version of this terminal, or nothing. */
  checkVersion(address?: string): Observable<VersionInfo | undefined> {
    return fromAsync(async () => {
      const manager = ApiManager.getInstance()
      let config = ServerConfigProxy.getInstance().getData()
      manager.baseUrl(config?.data.apiServer)
      try {
        config = await firstValueFrom(this.getServerConfigFromServer(address))
      } catch (error) {
        this.env.logger.e('getServerConfigFromServer error', error)
        this.env.toastError(error)
      }
      manager.baseUrl(config?.data.apiServer)
      const versions = config?.data.version
      const info = { Windows: versions?.windows, Mac: versions?.mac, Linux: versions?.linux }[this.env.terminal()]
      if (!info) return undefined
      return compareVersions(this.env.appVersion(), info.versionName) < 0 ? info : undefined
    })
  }

  /** The stored API configuration (a fresh one fetched beside it), or a fetched one; then the loaders. */
  checkConfig(): Observable<ConfigBean> {
    return fromAsync(async () => {
      const stored = this.getApiConfigFromLocal()
      if (stored) {
        this.getApiConfigFromServer().subscribe({
          error: (error) => this.env.logger.e('getApiConfig exception', error),
        })
      }
      const config = stored ?? (await firstValueFrom(this.getApiConfigFromServer()))
      for (const start of this.starters) start()
      return config
    })
  }

  clearCache(): void {
    ConfigProxy.getInstance().clearCache()
  }

  getServerTime(): number {
    return ApiManager.getInstance().getServerTime()
  }

  /** Never without a SHA-256 to check the installer against. */
  downloadApp(url: string, progress?: (p: DownloadProgress) => void): Observable<string> {
    const sha256 = sha256OfUrl(url)
    if (!sha256) return fromAsync(async () => Promise.reject(failed(`No sha256 in the download address: ${url}`)))
    return this.env.download(url, sha256, ContentType.INSTALLER, false, undefined, progress)
  }

  /** Opens the downloaded installer, which runs it. */
  installApp(path: string): Observable<void> {
    return fromAsync(() => this.env.open(path))
  }

  sendEmailCode(email: string): Observable<void> {
    return callEndpoint<void>('/api/base/emailCode', { email })
  }

  sendPhoneCode(phone: string): Observable<void> {
    return callEndpoint<void>('/api/base/phoneCode', { phone })
  }

  getUploadInfo(suffix: string): Observable<{ url: string; token: string; key: string }> {
    return callEndpoint('/api/base/uploadInfo', { suffix })
  }

  activate(): Observable<void> {
    return callEndpoint<void>('/api/base/activate')
  }

  /** Succeeds on any status 200 to 299. */
  httpHead(url: string): Observable<void> {
    return fromAsync(async () => {
      let response
      try {
        response = await firstValueFrom(ApiManager.getInstance().api.head(url))
      } catch (error) {
        throw ApiError.from(error)
      }
      if (!response.ok) throw new ApiError(ApiErrorCode.FAILED, undefined, response)
    })
  }
}
