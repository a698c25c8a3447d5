import alipay from './images/alipay.svg'
import crypto from './images/crypto.svg'
import generic from './images/generic.svg'
import qq from './images/qq.svg'
import unionPay from './images/union_pay.svg'
import wechat from './images/wechat.svg'
import { PayType } from '@/records/enums'

export { default as planIcon } from './images/plan.svg'

const icons: Record<string, string> = {
  [PayType.ALIPAY]: alipay,
  [PayType.WECHAT]: wechat,
  [PayType.QQ]: qq,
  [PayType.USDT]: crypto,
  [PayType.ERC20]: crypto,
  [PayType.PYUSD]: crypto,
  [PayType.UNION_PAY]: unionPay,
}

/** The picture of a payment type (one for the three coins), a generic one for any other. */
export function payTypeIcon(type: string | undefined): string {
  return (type !== undefined && icons[type]) || generic
}
