import { Observable } from 'rxjs'
import { absoluteUrl, type ApiRequest, type ApiResponse, type Interceptor, type Transport } from './ApiRequest'
import { maskedJson, maskError, maskForm, maskValue, secretFieldsFor } from './requestLog'

export interface RequestLogger {
  i(text: string): void
  e(text: string, error?: unknown): void
}

export interface RequestOptions {
  headers?: Record<string, string>
  timeout?: number
  header?: boolean
  responseType?: ApiRequest['responseType']
}

/**
 * A reply whose logged text is longer than this (characters) is logged in a task of its own, and
 * handed on in the next one.
 */
export const BIG_REPLY_LOG_CHARS = 64 * 1024

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

/** The service client: fills base address and time limit, logs, runs the interceptors, sends. */
export class HttpClient {
  constructor(
    private readonly transport: Transport,
    private readonly interceptors: readonly Interceptor[],
    private readonly logger: RequestLogger,
    readonly baseURL: string | undefined,
    readonly timeout: number,
  ) {}

  get(url: string, options: RequestOptions = {}): Observable<ApiResponse> {
    return this.request(this.make('GET', url, undefined, options))
  }

  head(url: string, options: RequestOptions = {}): Observable<ApiResponse> {
    return this.request(this.make('HEAD', url, undefined, { ...options, header: false }))
  }

  post(url: string, form: string, options: RequestOptions = {}): Observable<ApiResponse> {
    return this.request(this.make('POST', url, form, options))
  }

  /** Unsubscribing stops waiting; the request itself runs to its end. */
  request(request: ApiRequest): Observable<ApiResponse> {
    return new Observable<ApiResponse>((subscriber) => {
      let waiting = true
      this.send(request).then(
        (response) => {
          if (!waiting) return
          subscriber.next(response)
          subscriber.complete()
        },
        (error: unknown) => waiting && subscriber.error(error),
      )
      return () => {
        waiting = false
      }
    })
  }

  private make(
    method: ApiRequest['method'],
    url: string,
    data: string | undefined,
    options: RequestOptions,
  ): ApiRequest {
    return {
      url,
      method,
      headers: options.headers ?? {},
      ...(data !== undefined ? { data } : {}),
      ...(options.timeout !== undefined ? { timeout: options.timeout } : {}),
      header: options.header ?? true,
      responseType: options.responseType ?? 'json',
      native: true,
    }
  }

  private async send(request: ApiRequest): Promise<ApiResponse> {
    const filled: ApiRequest = {
      ...request,
      ...(this.baseURL !== undefined && request.baseURL === undefined ? { baseURL: this.baseURL } : {}),
      timeout: request.timeout ?? this.timeout,
    }
    const description = describeRequest(filled)
    this.logger.i(`Send request. Request: ${description}`)
    const chain = this.interceptors.reduceRight<(r: ApiRequest) => Promise<ApiResponse>>(
      (next, interceptor) => (r) => interceptor.intercept(r, next),
      (r) => this.transport(r),
    )
    try {
      const response = await chain(filled)
      const described = describeResponse(filled, response)
      // The line of a big reply (a server list of thousands of nodes) takes tens of milliseconds to
      // mask, print and send to the native log: receiving, logging and reading such a reply each
      // take a task of their own, so that none of them holds the page for long.
      const big = described.length > BIG_REPLY_LOG_CHARS
      if (big) await nextTask()
      this.logger.i(`Request success. Request: ${description}. Response: ${described}`)
      if (big) await nextTask()
      return response
    } catch (error) {
      const secrets = secretFieldsFor(filled.url)
      this.logger.e(`Request error. Request: ${description}. Error: ${errorText(error)}`, maskError(error, secrets))
      throw error
    }
  }
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

/** The logged form of a request, secrets masked; headers as the caller built them. */
export function describeRequest(request: ApiRequest): string {
  const secrets = secretFieldsFor(request.url)
  const body =
    request.data === undefined
      ? 'undefined'
      : request.data instanceof Uint8Array
        ? `[${request.data.length} bytes]`
        : maskForm(String(maskValue(request.data, secrets)), secrets)
  return (
    `{ url: ${request.url}, baseURL: ${request.baseURL ?? 'undefined'}, method: ${request.method}, ` +
    `headers: ${JSON.stringify(maskValue(request.headers, secrets))}, data: ${body}, ` +
    `timeout: ${request.timeout ?? 'undefined'}, header: ${request.header}, ` +
    `responseType: ${request.responseType}, native: ${request.native} }`
  )
}

export function describeResponse(request: ApiRequest, response: ApiResponse): string {
  const secrets = secretFieldsFor(request.url)
  const data = maskedJson(response.data, secrets) ?? 'undefined'
  return `{ data: ${data}, status: ${response.status}, ok: ${response.ok}, headers: ${maskedJson(response.headers, secrets)} }`
}

export { absoluteUrl }
