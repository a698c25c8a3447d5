import { BillingType, WithdrawState } from './enums'
import { array, boolean, number, object, oneOf, optional, record, string, withDefault, type Infer } from '@/lib/schema'

export const InfoBeanSchema = object({
  user_id: number,
  account: string,
  email: optional(string),
  phone: optional(string),
  uuid: string,
  node_class: number,
  node_group: number,
  /** ms since the epoch; -1 = lifelong. */
  expire_time_v2: number,
  u: number,
  d: number,
  transfer_enable: number,
  is_bind_parent: boolean,
  billing_type: oneOf(BillingType),
  set_password: withDefault(boolean, false),
  is_guest: withDefault(boolean, false),
  is_black: withDefault(boolean, false),
})
export type InfoBean = Infer<typeof InfoBeanSchema>
export const InfoBean = record('InfoBean', InfoBeanSchema)

export const TokenBean = record('TokenBean', object({ token: string }))
export const OptionalTokenBean = record('OptionalTokenBean', object({ token: optional(string) }))
export const UrlBean = record('UrlBean', object({ url: string }))

export const InviteInfoBean = record('InviteInfoBean', object({ invite_code: string, invite_num: number }))
export const InviteListBean = record(
  'InviteListBean',
  object({ users: array(object({ account: string, register_time: number })) }),
)
export const MessageUnreadBean = record('MessageUnreadBean', object({ unread: number }))
export const MessageBean = object({ title: string, content: string, create_time: number })
export const MessageListBean = record('MessageListBean', object({ messages: array(MessageBean) }))
export const TrafficLogBean = object({ id: number, time: number, traffic: number })
export const TrafficLogsBean = record('TrafficLogsBean', object({ logs: array(TrafficLogBean) }))

export const AgentDescBean = record('AgentDescBean', object({ desc: string }))
export const AgentInfoBean = record(
  'AgentInfoBean',
  object({ rebate_ratio: optional(number), first_rebate_ratio: optional(number) }),
)
export const RebateLogsBean = record(
  'RebateLogsBean',
  object({
    logs: array(
      object({
        id: number,
        account: string,
        amount: number,
        rebate_ratio: number,
        rebate_amount: number,
        create_time: number,
      }),
    ),
  }),
)

export const BalanceBean = record('BalanceBean', object({ balance: number }))
export const BalanceLogsBean = record(
  'BalanceLogsBean',
  object({ logs: array(object({ id: number, desc: string, amount: number, create_time: number })) }),
)
export const WalletBean = record('WalletBean', object({ wallet_address: optional(string) }))
export const WithdrawOrderBean = object({
  trade_no: string,
  amount: number,
  coin_num: optional(number),
  state: oneOf(WithdrawState),
  time: number,
})
export const WithdrawOrdersBean = record('WithdrawOrdersBean', object({ orders: array(WithdrawOrderBean) }))
