import { CouponType, InvoiceStatus, OpenPayType, OrderStatus, PayType, PlanType } from './enums'
import { array, boolean, number, object, oneOf, optional, record, string, type Infer } from '@/lib/schema'

const planFields = {
  product_id: number,
  name: string,
  type: oneOf(PlanType),
  time: number,
  bandwidth: number,
  class: number,
  class_time: number,
  node_group: number,
  speed_limit: number,
  ip_limit: number,
}
export const PricedPlanBeanSchema = object({ ...planFields, price: number })
export const ShopPlanBeanSchema = object({
  ...planFields,
  price: number,
  original_price: optional(number),
  label: optional(string),
})
export type ShopPlanBean = Infer<typeof ShopPlanBeanSchema>

export const PlansBean = record('PlansBean', object({ plans: array(ShopPlanBeanSchema) }))

export const CouponBeanSchema = object({
  coupon_code: string,
  coupon_type: oneOf(CouponType),
  coupon_value: number,
  products_limit: optional(array(number)),
  desc: string,
  expire_time: number,
})
export const CouponsBean = record('CouponsBean', object({ coupons: array(CouponBeanSchema) }))
export const DiscountBean = record('DiscountBean', object({ discount: number }))
export const SubmitOrderBean = record('SubmitOrderBean', object({ invoice_id: number, gateway_pay_price: number }))
export const PayMethodBeanSchema = object({
  pay_channel: string,
  pay_type: oneOf(PayType),
  pay_type_name: string,
  pay_type_title: string,
  pay_type_icon: optional(string),
})
export type PayMethodBean = Infer<typeof PayMethodBeanSchema>
export const PayMethodsBean = record('PayMethodsBean', object({ pay_methods: array(PayMethodBeanSchema) }))
export const PayOrderBean = record(
  'PayOrderBean',
  object({
    need_out_pay: boolean,
    support_pc: optional(boolean),
    open_pay_type: oneOf(OpenPayType),
    pay_session: string,
  }),
)

export const OrderBeanSchema = object({
  plan: PricedPlanBeanSchema,
  order_id: number,
  trade_no: string,
  coupon_code: optional(string),
  price: number,
  coupon_pay_price: number,
  balance_pay_price: number,
  status: oneOf(OrderStatus),
  create_time: number,
  invoice_id: number,
  invoice_status: oneOf(InvoiceStatus),
  invoice_pay_time: optional(number),
})
export type OrderBean = Infer<typeof OrderBeanSchema>
export const OrdersBean = record('OrdersBean', object({ orders: array(OrderBeanSchema) }))

export const CardExchangeInfoBean = record('CardExchangeInfoBean', object({ open: boolean, desc: optional(string) }))
export const CardBuyUrlBean = record('CardBuyUrlBean', object({ buy_url: string }))
export const CardExchangeLogsBean = record(
  'CardExchangeLogsBean',
  object({
    logs: array(
      object({ plan: PricedPlanBeanSchema, trade_no: string, status: oneOf(OrderStatus), create_time: number }),
    ),
  }),
)
