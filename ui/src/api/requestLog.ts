import { MASK, SECRET_FIELDS, maskedJson, maskValue } from '@/lib/MaskUtil'
import { ApiError } from '@/errors/ApiError'

// What the request log may show. Credentials are masked wherever they sit:
// headers, form bodies, replies, error data, nested records and JSON texts.
export { MASK, maskedJson, maskValue }

/** Replies whose `url` is a sign-in address for the user. */
const QUICK_LOGIN_PATHS = ['/api/user/passport/quickLoginInfo']

export function secretFieldsFor(path: string | undefined): ReadonlySet<string> {
  if (path && QUICK_LOGIN_PATHS.some((p) => path.endsWith(p))) return new Set([...SECRET_FIELDS, 'url'])
  return SECRET_FIELDS
}

/** A form-encoded body with the values of secret fields masked. */
export function maskForm(body: string, secrets: ReadonlySet<string> = SECRET_FIELDS): string {
  if (body === '') return body
  return body
    .split('&')
    .map((pair) => {
      const eq = pair.indexOf('=')
      const name = decodeURIComponent((eq < 0 ? pair : pair.slice(0, eq)).replace(/\+/g, ' '))
      return secrets.has(name.toLowerCase()) && eq >= 0 ? `${pair.slice(0, eq)}=${MASK}` : pair
    })
    .join('&')
}

/** The error as it may be logged: an ApiError's data masked. */
export function maskError(error: unknown, secrets: ReadonlySet<string> = SECRET_FIELDS): unknown {
  if (error instanceof ApiError && error.data !== undefined) {
    const masked = new ApiError(error.code, error.message, maskValue(error.data, secrets))
    masked.stack = error.stack
    return masked
  }
  return error
}
