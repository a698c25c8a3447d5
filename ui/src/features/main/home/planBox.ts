// What the home tab's plan box says: the plan's state in the billing type that applies.
import { FormatUtil } from '@/core/util/FormatUtil'
import { AccountValidity } from '@/features/connection'
import { I18nString, type I18nKey } from '@/i18n'
import { formatLocalDateTime } from '@/lib/DateFormat'
import { BillingType } from '@/records/enums'
import type { AccountInfoBean } from '@/state/beans'

export interface PlanInput {
  signedIn: boolean
  account: AccountInfoBean | undefined
  /** The API configuration's billing type, when there is a configuration. */
  configBillingType: number | undefined
  /** The service's clock, ms. */
  now: number
  logError(text: string): void
}

export interface PlanLine {
  text: string
  /** The line carries the refresh icon. */
  refresh: boolean
}

export type PlanBox = { signedIn: false; loginText: string } | { signedIn: true; lines: PlanLine[] }

/** The account's billing type, else the configuration's, else TIME. */
export function billingTypeOf(account: AccountInfoBean | undefined, configBillingType: number | undefined): number {
  return account?.billing_type ?? configBillingType ?? BillingType.TIME
}

interface Validity {
  valid: boolean
  /** What the box says while the plan is not valid. */
  invalidKey: I18nKey
}

function validityOf(type: number, account: AccountInfoBean | undefined, input: PlanInput): Validity {
  const time = account !== undefined && AccountValidity.isTimeValid(account, input.now)
  const traffic = account !== undefined && AccountValidity.isTrafficValid(account)
  switch (type) {
    case BillingType.TIME:
      return { valid: time, invalidKey: 'home_vip_time_expire' }
    case BillingType.TRAFFIC:
      return { valid: traffic, invalidKey: 'home_vip_traffic_over' }
    case BillingType.TABP:
      return { valid: time && traffic, invalidKey: time ? 'home_vip_traffic_over' : 'home_vip_time_expire' }
    default:
      input.logError('Wrong billing type: ' + type)
      return { valid: false, invalidKey: 'home_vip_time_expire' }
  }
}

export function planBox(input: PlanInput): PlanBox {
  const type = billingTypeOf(input.account, input.configBillingType)
  if (!input.signedIn) {
    return {
      signedIn: false,
      loginText: I18nString(type === BillingType.TRAFFIC ? 'home_data_login' : 'home_vip_login'),
    }
  }
  const { account } = input
  const validity = validityOf(type, account, input)
  if (!validity.valid || !account)
    return { signedIn: true, lines: [{ text: I18nString(validity.invalidKey), refresh: true }] }
  const lines: PlanLine[] = []
  if (type === BillingType.TRAFFIC || type === BillingType.TABP) {
    const used = FormatUtil.formatBytes(account.u + account.d)
    const limit = FormatUtil.formatBytes(account.transfer_enable)
    lines.push({ text: `${used}/${limit}`, refresh: type === BillingType.TRAFFIC })
  }
  if (type === BillingType.TIME || type === BillingType.TABP) {
    const text = AccountValidity.isLifelong(account)
      ? I18nString('home_vip_lifelong')
      : I18nString('home_vip_time', { time: formatLocalDateTime(account.expire_time_v2) })
    lines.push({ text, refresh: true })
  }
  return { signedIn: true, lines }
}
