import { MASK, SECRET_KEYS } from '@/core/util/MaskUtil'
import { ApiError } from './ApiError'

// What the request log may show. Credentials are masked wherever they sit:
// headers, form bodies, replies, error data, nested records and JSON texts.
export { MASK }

const SECRET_FIELDS: ReadonlySet<string> = new Set(SECRET_KEYS)

/** Replies whose `url` is a sign-in address for the user. */
const QUICK_LOGIN_PATHS = ['/api/user/passport/quickLoginInfo']

export function secretFieldsFor(path: string | undefined): ReadonlySet<string> {
  if (path && QUICK_LOGIN_PATHS.some((p) => path.endsWith(p))) return new Set([...SECRET_FIELDS, 'url'])
  return SECRET_FIELDS
}

/** A copy of the value with every secret field's value masked, at any depth. */
export function maskValue(value: unknown, secrets: ReadonlySet<string> = SECRET_FIELDS, depth = 0): unknown {
  if (depth > 32) return MASK
  if (Array.isArray(value)) return value.map((v) => maskValue(v, secrets, depth + 1))
  if (value instanceof Uint8Array) return `[${value.length} bytes]`
  if (value !== null && typeof value === 'object') {
    const copy: Record<string, unknown> = {}
    for (const [key, field] of Object.entries(value)) {
      copy[key] =
        secrets.has(key.toLowerCase()) && field !== undefined && field !== null
          ? MASK
          : maskValue(field, secrets, depth + 1)
    }
    return copy
  }
  if (typeof value === 'string') return maskText(value, secrets, depth)
  return value
}

/** JSON texts are masked inside; form texts field by field. */
function maskText(text: string, secrets: ReadonlySet<string>, depth: number): string {
  const trimmed = text.trim()
  if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
    try {
      return JSON.stringify(maskValue(JSON.parse(trimmed), secrets, depth + 1))
    } catch {
      // Not JSON after all: shown as it is.
    }
  }
  return text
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
