import { Emitter } from '@/lib/Emitter'
import { VersionInfo } from '@/records/base'
import { ApiError, isGlobalHandledError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import type { Transport } from './ApiRequest'
import { HttpClient, type RequestLogger } from './HttpClient'
import { HeaderInterceptor, originOf, ServerTimeInterceptor, type CommonHeaderSource } from './interceptors'
import type { ApiEnvelope } from './replyConversion'
import { ServerTime } from './ServerTime'

export const DEFAULT_TIMEOUT = 10_000

/** What the API client takes from the rest of the page. */
export interface ApiEnvironment {
  transport: Transport
  logger: RequestLogger
  headers: CommonHeaderSource
  /** The stored login token, if any. */
  token(): string | undefined
  serverTime?: ServerTime
}

/** `token`: the login token the refused request carried (a stale request may carry an older one). */
type ApiEvents = { TokenInvalid: { token: string | undefined }; NeedUpgrade: VersionInfo }

let instance: ApiManager | undefined
let environmentFactory: (() => ApiEnvironment) | undefined

export class ApiManager extends Emitter<ApiEvents> {
  private base: string | undefined
  private client: HttpClient | undefined
  readonly time: ServerTime

  constructor(readonly env: ApiEnvironment) {
    super()
    this.time = env.serverTime ?? new ServerTime()
  }

  /** The bootstrap says where the page's services come from before the first request. */
  static setEnvironment(factory: () => ApiEnvironment): void {
    environmentFactory = factory
  }

  static getInstance(): ApiManager {
    if (!instance) {
      if (!environmentFactory) throw new Error('ApiManager used before its environment was set')
      instance = new ApiManager(environmentFactory())
    }
    return instance
  }

  /** Tests: start over with another environment (or none). */
  static resetInstance(env?: ApiEnvironment): ApiManager | undefined {
    instance = env ? new ApiManager(env) : undefined
    return instance
  }

  /** A different address drops the cached client. */
  baseUrl(url: string | undefined): void {
    if (url === this.base) return
    this.base = url
    this.client = undefined
  }

  getBaseUrl(): string | undefined {
    return this.base
  }

  get api(): HttpClient {
    this.client ??= new HttpClient(
      this.env.transport,
      [new HeaderInterceptor(this.env.headers), new ServerTimeInterceptor(this.time, () => this.apiOrigin())],
      this.env.logger,
      this.base,
      DEFAULT_TIMEOUT,
    )
    return this.client
  }

  token(): string | undefined {
    return this.env.token()
  }

  get logger(): RequestLogger {
    return this.env.logger
  }

  getServerTime(): number {
    return this.time.now()
  }

  setServerDeltaTime(delta: number): void {
    this.time.setDelta(delta)
  }

  /**
   * ret 100 tells the page the login is gone, ret 101 that it must upgrade.
   * A 101 whose data is not a version record fails the request as a
   * RESPONSE_ERROR instead.
   */
  handleGlobalFailedEvent(envelope: ApiEnvelope, sentToken?: string): ApiError | undefined {
    if (envelope.ret === ApiErrorCode.TOKEN_EXPIRED) {
      this.emit('TokenInvalid', { token: sentToken })
    } else if (envelope.ret === ApiErrorCode.NEED_UPGRADE) {
      const version = VersionInfo.jsonParse(envelope.data)
      if (!version) return new ApiError(ApiErrorCode.RESPONSE_ERROR, undefined, envelope.data)
      this.emit('NeedUpgrade', version)
    }
    return undefined
  }

  isGlobalHandledError(error: unknown): boolean {
    return isGlobalHandledError(error)
  }

  private apiOrigin(): string | undefined {
    return this.base === undefined ? undefined : originOf(this.base)
  }
}
