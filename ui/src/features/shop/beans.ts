// The shop's records as the views and managers use them (the reply schemas live with the endpoints).
import type { Infer } from '@/lib/schema'
import type { ActivityBean as ActivityRecord } from '@/records/hall'
import type {
  CardExchangeInfoBean as CardExchangeInfoRecord,
  CardExchangeLogsBean,
  OrderBean,
  PayMethodBean,
  PayOrderBean as PayOrderRecord,
  ShopPlanBean,
  SubmitOrderBean as SubmitOrderRecord,
} from '@/records/shop'

export type { OrderBean, PayMethodBean, ShopPlanBean }
export type ActivityBean = Infer<typeof ActivityRecord.schema>
export type SubmitOrderBean = Infer<typeof SubmitOrderRecord.schema>
export type PayOrderBean = Infer<typeof PayOrderRecord.schema>
export type CardExchangeLogBean = Infer<typeof CardExchangeLogsBean.schema>['logs'][number]
export type CardExchangeInfoBean = Infer<typeof CardExchangeInfoRecord.schema>

/** One entry of a plan list: the plan and the gift the buy-VIP activity adds to it. */
export interface ShopPlan {
  plan: ShopPlanBean
  gift: string | undefined
}

/** One line of the buy-VIP dialog. */
export interface BuyVipEntry {
  planName: string
  desc: string
}
