// The plan tests of an account record. Times are the service's clock (server time, ms).
import { BillingType } from '@/records/enums'
import type { AccountInfoBean } from '@/state/beans'

export const AccountValidity = {
  isLifelong: (account: AccountInfoBean) => account.expire_time_v2 === -1,

  isTimeValid: (account: AccountInfoBean, now: number) =>
    AccountValidity.isLifelong(account) || account.expire_time_v2 > now,

  isTrafficValid: (account: AccountInfoBean) => account.u + account.d < account.transfer_enable,

  billsByTime: (account: AccountInfoBean) =>
    account.billing_type === BillingType.TIME || account.billing_type === BillingType.TABP,

  billsByTraffic: (account: AccountInfoBean) =>
    account.billing_type === BillingType.TRAFFIC || account.billing_type === BillingType.TABP,
}
