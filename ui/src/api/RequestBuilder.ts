import { Observable, type Subscription } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiManager } from './ApiManager'
import type { ApiMethod, ApiRequest, ApiResponse, ApiResponseType } from './ApiRequest'
import { convertReply, convertVoid } from './replyConversion'
import { maskError, secretFieldsFor } from './requestLog'
import type { RecordType } from '@/lib/schema'

export type FormValue = string | number | boolean | null | undefined
export type FormFields = Record<string, FormValue>

/** Form encoding of the fields; fields without a value are left out. */
export function encodeForm(fields: FormFields): string {
  const params = new URLSearchParams()
  for (const [key, value] of Object.entries(fields)) {
    if (value === undefined || value === null) continue
    params.append(key, String(value))
  }
  return params.toString()
}

type Converter<T> = (response: ApiResponse, manager: ApiManager, sentToken: string | undefined) => T

/** One request to the service: set it up, then build it into a stream of its reply. */
export class RequestBuilder {
  private httpMethod: ApiMethod = 'POST'
  private timeoutMs: number | undefined
  private withHeader = true
  private withToken = true
  private type: ApiResponseType = 'json'
  private fields: FormFields = {}

  private constructor(private readonly path: string) {}

  static newInstance(path: string): RequestBuilder {
    return new RequestBuilder(path)
  }

  method(method: ApiMethod): this {
    this.httpMethod = method
    return this
  }

  /** Milliseconds. */
  timeout(ms: number): this {
    this.timeoutMs = ms
    return this
  }

  header(on: boolean): this {
    this.withHeader = on
    return this
  }

  token(on: boolean): this {
    this.withToken = on
    return this
  }

  responseType(type: ApiResponseType): this {
    this.type = type
    return this
  }

  data(fields: FormFields): this {
    this.fields = fields
    return this
  }

  build<T>(type: RecordType<T>): Observable<T> {
    return this.buildConverter((response, manager, sentToken) =>
      convertReply(response, type, (envelope) => manager.handleGlobalFailedEvent(envelope, sentToken)),
    )
  }

  /** Completes without a value. */
  buildVoid(): Observable<void> {
    return this.send(
      (response, manager, sentToken) =>
        convertVoid(response, (envelope) => manager.handleGlobalFailedEvent(envelope, sentToken)),
      false,
    )
  }

  /** `sentToken`: the login token the request carried, if any. */
  buildConverter<T>(converter: Converter<T>): Observable<T> {
    return this.send(converter, true)
  }

  private send<T>(converter: Converter<T>, emit: boolean): Observable<T> {
    return new Observable<T>((subscriber) => {
      const manager = ApiManager.getInstance()
      const fail = (error: unknown) => {
        const apiError = ApiError.from(error)
        manager.logger.e(`Http error.url: ${this.path}`, maskError(apiError, secretFieldsFor(this.path)))
        subscriber.error(apiError)
      }
      let subscription: Subscription | undefined
      try {
        const request = this.makeRequest(manager)
        subscription = manager.api.request(request).subscribe({
          next: (response) => {
            try {
              const value = converter(response, manager, request.headers.authorization)
              if (emit) subscriber.next(value)
              subscriber.complete()
            } catch (error) {
              fail(error)
            }
          },
          error: fail,
        })
      } catch (error) {
        fail(error)
      }
      return () => subscription?.unsubscribe()
    })
  }

  private makeRequest(manager: ApiManager): ApiRequest {
    const headers: Record<string, string> = {}
    const token = this.withToken ? manager.token() : undefined
    if (this.httpMethod === 'POST' && token) headers.authorization = token
    let data: string | undefined
    if (this.httpMethod === 'POST') {
      data = encodeForm(this.fields)
      headers['Content-Type'] = 'application/x-www-form-urlencoded'
    }
    return {
      url: this.path,
      method: this.httpMethod,
      headers,
      ...(data !== undefined ? { data } : {}),
      ...(this.timeoutMs !== undefined ? { timeout: this.timeoutMs } : {}),
      header: this.withHeader && this.httpMethod !== 'HEAD',
      responseType: this.type,
      native: true,
    }
  }
}
