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
const formField = new RegExp(`((?:^|[?&])(?:${keyPattern})=)[^&]*`, 'gi')

/** The text with the values of secret fields replaced by the mask. */
export function maskSecrets(text: string): string {
  return text
    .replace(jsonText, (_m, head: string, quote: string) => `${head}${quote}${MASK}${quote}`)
    .replace(jsonOther, (_m, head: string) => `${head}"${MASK}"`)
    .replace(formField, (_m, head: string) => `${head}${MASK}`)
}
