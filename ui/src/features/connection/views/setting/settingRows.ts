// Which rows the settings page shows, from the service's configuration and the signed-in user.
import type { ConfigBean } from '@/records/base'
import type { InfoBean } from '@/records/user'

export type PasswordRow = 'change_password' | 'set_password'

/** Only for account sign-in, and only for a user who has a phone or an e-mail to sign in with. */
export function passwordRow(config: ConfigBean | undefined, user: InfoBean | undefined): PasswordRow | undefined {
  if (!config?.is_account_login || !user || !(user.phone || user.email)) return undefined
  return user.set_password ? 'change_password' : 'set_password'
}

export function moreRowShown(config: ConfigBean | undefined, loggedIn: boolean): boolean {
  return loggedIn && config?.close_switch === true
}
