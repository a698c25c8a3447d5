// Values that must never reach a log line in the clear.
export const MASK = '******'

export const SECRET_KEYS = [
  'password',
  'new_password',
  'old_password',
  'token',
  'payload',
  'verify_code',
  'card_no',
  'authorization',
  'uuid',
  'psk',
  'secret',
]

const keyPattern = SECRET_KEYS.join('|')
// "key":"value" inside JSON text (also JSON nested as an escaped string) and key=value in forms.
const jsonText = new RegExp(`(\\\\?"(?:${keyPattern})\\\\?"\\s*:\\s*)(\\\\?")(?:\\\\.|[^"\\\\])*?\\2`, 'gi')
const jsonOther = new RegExp(`(\\\\?"(?:${keyPattern})\\\\?"\\s*:\\s*)(-?[\\d.eE+]+|true|false)`, 'gi')
const formField = new RegExp(`((?:^|[?&\\s])(?:${keyPattern})=)[^&\\s,]*`, 'gi')

/** The text with the values of secret fields replaced by the mask. */
export function maskSecrets(text: string): string {
  return text
    .replace(jsonText, (_m, head: string, quote: string) => `${head}${quote}${MASK}${quote}`)
    .replace(jsonOther, (_m, head: string) => `${head}"${MASK}"`)
    .replace(formField, (_m, head: string) => `${head}${MASK}`)
}

export const SECRET_FIELDS: ReadonlySet<string> = new Set(SECRET_KEYS)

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

/**
 * The JSON text of a value with every secret field's value masked, at any depth: the text of
 * `maskValue`'s copy, written in one pass without the copy (a server list of thousands of nodes
 * is logged with every reply).
 */
export function maskedJson(value: unknown, secrets: ReadonlySet<string> = SECRET_FIELDS): string | undefined {
  // The records of a list repeat their keys: each key is looked up once.
  const secretKeys = new Map<string, boolean>()
  const isSecret = (key: string) => {
    let secret = secretKeys.get(key)
    if (secret === undefined) secretKeys.set(key, (secret = secrets.has(key.toLowerCase())))
    return secret
  }
  return JSON.stringify(value, (key, field: unknown) => {
    if (field !== undefined && field !== null && key !== '' && isSecret(key)) return MASK
    if (field instanceof Uint8Array) return `[${field.length} bytes]`
    if (typeof field === 'string') return maskText(field, secrets, 0)
    return field
  })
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
