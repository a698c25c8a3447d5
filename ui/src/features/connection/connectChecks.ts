// What stands between the user and a connection: the checks the home tab's switch and the
// tray's connect item both run before the core is started, and how the page says why; and the
// rule the server list and the tray's server menu both follow before a server is chosen.
import { I18nString, type I18nKey } from '@/i18n'
import { NodeStatus } from '@/records/enums'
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

/** Where the page says why it does not connect. */
export interface RefusalViews {
  toastInfo(text: string): void
  showInvalidDialog(text: string): void
}

/** Says why, for every refusal but the sign-in (which opens the sign-in instead). */
export function showRefusal(refusal: Exclude<ConnectRefusal, { kind: 'login' }>, views: RefusalViews): void {
  if (refusal.kind === 'toast') views.toastInfo(I18nString(refusal.key))
  else views.showInvalidDialog(I18nString(refusal.key))
}

export type ServerChoiceRefusal = { kind: 'login' } | { kind: 'vip' }

/** Why a node may not be chosen, or nothing when it may: the sign-in first; a locked node offers the plans. */
export function serverChoiceRefusal(signedIn: boolean, status: NodeStatus): ServerChoiceRefusal | undefined {
  if (!signedIn) return { kind: 'login' }
  if (status === NodeStatus.LOCK) return { kind: 'vip' }
  return undefined
}
