import { apiErrorText, type ApiErrorTextKey } from './errorTexts'

const PREFIX = 'Network Error: '

/** The transport's own texts (libcurl's, the system's) by what the user can make of them. */
const KINDS: [RegExp, ApiErrorTextKey][] = [
  [/Timeout was reached|timed out|nothing moved for/i, 'net_timeout'],
  [/resolve|Name or service not known|No address associated/i, 'net_no_host'],
  [/connect to server|connection refused|Network is unreachable|No route to host/i, 'net_unreachable'],
  [/SSL|TLS|certificate/i, 'net_secure'],
  [
    /Failure when receiving|Server returned nothing|Send failure|Recv failure|Connection reset|Empty reply/i,
    'net_broken',
  ],
]

/**
 * A transport failure as the user reads it: the "Network Error: " prefix, what failed in plain
 * words and what to do. The transport's text itself is in the request log.
 */
export function plainNetworkText(text: string): string {
  const detail = text.startsWith(PREFIX) ? text.slice(PREFIX.length) : text
  const kind = KINDS.find(([pattern]) => pattern.test(detail))?.[1] ?? 'net_failed'
  return `${PREFIX}${apiErrorText(kind)} ${apiErrorText('net_advice')}`
}
