import type { HttpResponse } from '@/shell'

export type ApiMethod = 'GET' | 'POST' | 'HEAD'
export type ApiResponseType = 'json' | 'text' | 'arraybuffer'

/** A request on its way down the pipeline. */
export interface ApiRequest {
  /** A path (resolved against baseURL) or an absolute address. */
  url: string
  baseURL?: string
  method: ApiMethod
  headers: Record<string, string>
  data?: string | Uint8Array
  /** Milliseconds. */
  timeout?: number
  /** Add the common headers. */
  header: boolean
  responseType: ApiResponseType
  native: true
}

export type ApiResponse = HttpResponse

export type Next = (request: ApiRequest) => Promise<ApiResponse>

/** Sees each request on its way out and its response on the way back. */
export interface Interceptor {
  intercept(request: ApiRequest, next: Next): Promise<ApiResponse>
}

/** Sends a finished request (the shell's HTTP module in the page). */
export type Transport = (request: ApiRequest) => Promise<ApiResponse>

/** The absolute address of a request. */
export function absoluteUrl(request: Pick<ApiRequest, 'url' | 'baseURL'>): string {
  if (/^https?:\/\//i.test(request.url) || !request.baseURL) return request.url
  return `${request.baseURL.replace(/\/+$/, '')}/${request.url.replace(/^\/+/, '')}`
}

export function headerValue(headers: Record<string, string>, name: string): string | undefined {
  const wanted = name.toLowerCase()
  for (const [key, value] of Object.entries(headers)) if (key.toLowerCase() === wanted) return value
  return undefined
}
