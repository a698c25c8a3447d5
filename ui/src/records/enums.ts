// Values the service sends and the page stores; member names and values are part of the data.
type ValueOf<T> = T[keyof T]

export const Route = { OUT: 0, IN: 1 } as const
export type Route = ValueOf<typeof Route>

export const ClashMode = { RULE: 'rule', GLOBAL: 'global', DIRECT: 'direct' } as const
export type ClashMode = ValueOf<typeof ClashMode>

export const EnhancedMode = { NONE: '', FAKE_IP: 'fake-ip' } as const
export type EnhancedMode = ValueOf<typeof EnhancedMode>

export const BillingType = { TIME: 0, TRAFFIC: 1, TABP: 2 } as const
export type BillingType = ValueOf<typeof BillingType>

export const MailFilterMode = { CLOSED: 0, WHITELIST: 1, BLACKLIST: 2 } as const
export type MailFilterMode = ValueOf<typeof MailFilterMode>

export const NodeStatus = { LOCK: 0, UNAVAILABLE: 1, AVAILABLE: 2 } as const
export type NodeStatus = ValueOf<typeof NodeStatus>

export const WithdrawState = { WITHDRAWING: 0, WITHDRAW_SUCCESS: 1, WITHDRAW_CANCELED: 2 } as const
export type WithdrawState = ValueOf<typeof WithdrawState>

export const JumpType = { EXTERNAL_WEB: 0, WEB: 1 } as const
export type JumpType = ValueOf<typeof JumpType>

export const OpenPayType = { NONE: 0, APP: 1, URL: 2, FORM: 3, QR_CODE: 4, QR_CODE_IMG: 5 } as const
export type OpenPayType = ValueOf<typeof OpenPayType>

export const PlanType = { TABP: 'tabp', TIME: 'time', BANDWIDTH: 'bandwidth', DEFAULT: 'default' } as const
export type PlanType = ValueOf<typeof PlanType>

export const ShopType = { TIME: 'time', TRAFFIC: 'traffic' } as const
export type ShopType = ValueOf<typeof ShopType>

export const CouponType = { FIXED: 'fixed', PERCENTAGE: 'percentage' } as const
export type CouponType = ValueOf<typeof CouponType>

export const PayType = {
  ALIPAY: 'alipay',
  WECHAT: 'wechat',
  QQ: 'qq',
  USDT: 'usdt',
  ERC20: 'erc20',
  PYUSD: 'pyusd',
  UNION_PAY: 'union_pay',
} as const
export type PayType = ValueOf<typeof PayType>

export const OrderStatus = {
  PENDING_PAYMENT: 'pending_payment',
  PENDING_ACTIVATION: 'pending_activation',
  ACTIVATED: 'activated',
  CARRIED: 'carried',
  EXPIRED: 'expired',
  CANCELLED: 'cancelled',
} as const
export type OrderStatus = ValueOf<typeof OrderStatus>

export const InvoiceStatus = {
  UNPAID: 'unpaid',
  PAID_GATEWAY: 'paid_gateway',
  PAID_BALANCE: 'paid_balance',
  PAID_ADMIN: 'paid_admin',
  CANCELLED: 'cancelled',
} as const
export type InvoiceStatus = ValueOf<typeof InvoiceStatus>
