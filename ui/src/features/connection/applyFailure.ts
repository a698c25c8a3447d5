import type { I18nKey } from '@/i18n'

type Text = (key: I18nKey, parameters?: Record<string, string | number>) => string

/** Native failure texts a user can act on, in plain words. */
const REASONS: [RegExp, I18nKey][] = [
  [/No space left on device|File too large|Disk quota exceeded/i, 'reason_disk_full'],
  [/Permission denied|Read-only file system|Operation not permitted/i, 'reason_cannot_write'],
  [/^Valid clash config failed\./, 'reason_core_refused'],
]

/**
 * What the user reads when the core did not take a change: that it was not applied, why where
 * the native text says so plainly, and that the connection keeps what it had. The native text
 * itself goes to the log only.
 */
export function applyFailureText(error: unknown, text: Text): string {
  const raw = error instanceof Error ? error.message : String(error)
  const reason = REASONS.find(([pattern]) => pattern.test(raw))?.[1]
  return reason ? text('config_apply_failed_because', { reason: text(reason) }) : text('config_apply_failed')
}
