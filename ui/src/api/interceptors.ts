import { absoluteUrl, headerValue, type ApiRequest, type ApiResponse, type Interceptor, type Next } from './ApiRequest'
import type { ServerTime } from './ServerTime'

/** The values of the common headers, read when each request leaves. */
export interface CommonHeaderSource {
  terminal(): string
  versionCode(): string
  channelCode(): string | undefined
  machineCode(): string
  platform(): string
  lang(): string
  bundleId(): string
  now(): number
}

export class HeaderInterceptor implements Interceptor {
  constructor(private readonly source: CommonHeaderSource) {}

  intercept(request: ApiRequest, next: Next): Promise<ApiResponse> {
    if (!request.header || request.method === 'HEAD') return next(request)
    const common: Record<string, string> = {
      timestamp: String(this.source.now()),
      terminal: this.source.terminal(),
      versioncode: this.source.versionCode(),
      channelcode: this.source.channelCode() ?? '',
      machinecode: this.source.machineCode(),
      platform: this.source.platform(),
      lang: this.source.lang(),
      bundleid: this.source.bundleId(),
    }
    // What the caller set stays.
    for (const name of Object.keys(common)) if (headerValue(request.headers, name) !== undefined) delete common[name]
    return next({ ...request, headers: { ...request.headers, ...common } })
  }
}

/**
 * Learns the server's time from the `timestamp` header. Only answers of the
 * API server itself count: mirrors, configuration hosts and other hosts may
 * run any clock.
 */
export class ServerTimeInterceptor implements Interceptor {
  constructor(
    private readonly time: ServerTime,
    private readonly apiOrigin: () => string | undefined,
  ) {}

  async intercept(request: ApiRequest, next: Next): Promise<ApiResponse> {
    const t0 = this.time.mark()
    const response = await next(request)
    const origin = this.apiOrigin()
    if (origin !== undefined && originOf(absoluteUrl(request)) === origin) {
      this.time.onAnswer(t0, headerValue(response.headers, 'timestamp'))
    }
    return response
  }
}

export function originOf(url: string): string | undefined {
  try {
    return new URL(url).origin
  } catch {
    return undefined
  }
}
