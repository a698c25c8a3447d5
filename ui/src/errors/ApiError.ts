import { ApiErrorCode } from './ApiErrorCode'
import { defaultMessageOf } from './errorTexts'
import { plainNetworkText } from './networkText'

/** Every failure of a service request reaches its caller as one of these. */
export class ApiError extends Error {
  override readonly name = 'ApiError'

  constructor(
    readonly code: ApiErrorCode,
    message?: string,
    readonly data?: unknown,
  ) {
    super(message === undefined || message === '' ? defaultMessageOf(code) : message)
  }

  /**
   * Any failure as an ApiError: transport texts beginning "Network Error: " are NET_EXCEPTION,
   * their transport detail put in plain words.
   */
  static from(error: unknown): ApiError {
    if (error instanceof ApiError) return error
    const text = error instanceof Error ? error.message : String(error)
    if (text.startsWith('Network Error: ')) return new ApiError(ApiErrorCode.NET_EXCEPTION, plainNetworkText(text))
    if ((error instanceof Error && error.name === 'AbortError') || /^(request )?cancel+ed/i.test(text)) {
      return new ApiError(ApiErrorCode.CANCELED)
    }
    return new ApiError(ApiErrorCode.UNKNOWN, text)
  }

  static canceled(message?: string): ApiError {
    return new ApiError(ApiErrorCode.CANCELED, message)
  }
}

/** The codes ApiManager handles for every caller (forced logout, upgrade dialog). */
export function isGlobalHandledError(error: unknown): boolean {
  return (
    error instanceof ApiError && (error.code === ApiErrorCode.TOKEN_EXPIRED || error.code === ApiErrorCode.NEED_UPGRADE)
  )
}
