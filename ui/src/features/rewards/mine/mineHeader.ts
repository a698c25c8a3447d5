import { BillingType } from '@/records/enums'

export interface MineUser {
  account: string
  is_guest?: boolean
  email?: string | null
  phone?: string | null
}

/** The header's first line of a signed-in user: a guest's account, else the e-mail, else the phone. */
export function mineTitle(user: MineUser, guestPrefix: string): string | undefined {
  if (user.is_guest) return guestPrefix + user.account
  return user.email || user.phone || undefined
}

/** Whether the traffic log applies: the account's billing, else the configuration's, else by time. */
export function showsTraffic(accountBilling: number | undefined, configBilling: number | undefined): boolean {
  const billing = accountBilling ?? configBilling ?? BillingType.TIME
  return billing === BillingType.TRAFFIC || billing === BillingType.TABP
}
