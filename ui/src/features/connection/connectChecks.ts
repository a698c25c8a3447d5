// What stands between the user and a connection: the checks the home tab's switch and the
// tray's connect item both run before the core is started.
import type { I18nKey } from '@/i18n'
import type { AccountInfoBean } from '@/state/beans'
import { AccountValidity } from './accountValidity'

export type ConnectRefusal =
  | { kind: 'login' }
  /** A toast with the text of the key. */
  | { kind: 'toast'; key: I18nKey }
  /** The invalid-plan dialog with the text of the key. */
  | { kind: 'invalidPlan'; key: I18nKey }

/** Why the connection may not start, or nothing when it may. */
export function connectRefusal(
  signedIn: boolean,
  account: AccountInfoBean | undefined,
  now: number,
): ConnectRefusal | undefined {
  if (!signedIn) return { kind: 'login' }
  if (!account) return { kind: 'toast', key: 'home_connect_error_account_info_null' }
  if (AccountValidity.billsByTime(account) && !AccountValidity.isTimeValid(account, now)) {
    return { kind: 'invalidPlan', key: 'home_connect_error_vip_expire' }
  }
  if (AccountValidity.billsByTraffic(account) && !AccountValidity.isTrafficValid(account)) {
    return { kind: 'invalidPlan', key: 'home_connect_error_traffic_over' }
  }
  return undefined
}
