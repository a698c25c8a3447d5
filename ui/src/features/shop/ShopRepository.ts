import { forkJoin, map, of, tap, type Observable } from 'rxjs'
import { callEndpoint } from '@/api/endpoints'
import { Emitter } from '@/lib/Emitter'
import type { ShopType } from '@/records/enums'
import { singleton } from '@/state/singleton'
import type {
  ActivityBean,
  CardExchangeInfoBean,
  CardExchangeLogBean,
  OrderBean,
  PayMethodBean,
  PayOrderBean,
  ShopPlan,
  ShopPlanBean,
  SubmitOrderBean,
} from './beans'

const instance = singleton(() => new ShopRepository())

/** The gift of each product the buy-VIP activity names, when it runs. */
export function activityGifts(activity: ActivityBean): Map<number, string> {
  const gifts = new Map<number, string>()
  if (activity.status) for (const entry of activity.content ?? []) gifts.set(entry.target, entry.desc)
  return gifts
}

/** For each id in order, its plan among `plans`, or nothing. */
export function plansInOrder(ids: readonly number[], plans: readonly ShopPlanBean[]): (ShopPlanBean | undefined)[] {
  return ids.map((id) => plans.find((plan) => plan.product_id === id))
}

/**
 * Plans, coupons, orders, payment and card codes. Every completed payment is announced as
 * "PaySuccess": a free order, a payment that needs no outside step, a card exchanged.
 */
export class ShopRepository extends Emitter<{ PaySuccess: void }> {
  static getInstance(): ShopRepository {
    return instance.get()
  }

  /** The plans of one shop with the buy-VIP activity's gifts; both requests must succeed. */
  getPlans(shop: ShopType): Observable<{ plans: ShopPlan[] }> {
    return forkJoin([
      callEndpoint<{ plans: ShopPlanBean[] }>('/api/trans/shop/plansV2', { shop }),
      this.getBuyVipActivity(),
    ]).pipe(
      map(([{ plans }, activity]) => {
        const gifts = activityGifts(activity)
        return { plans: plans.map((plan) => ({ plan, gift: gifts.get(plan.product_id) })) }
      }),
    )
  }

  /** For each id in order the plan, or nothing when the service has none of that id. */
  getPlanGoods(productIds: readonly number[]): Observable<(ShopPlanBean | undefined)[]> {
    if (productIds.length === 0) return of([])
    return callEndpoint<{ plans: ShopPlanBean[] }>('/api/trans/shop/plansById', {
      product_ids: JSON.stringify(productIds),
    }).pipe(map(({ plans }) => plansInOrder(productIds, plans)))
  }

  /** Like `getPlanGoods`, among the plans on sale now. */
  getValidPlanGoods(productIds: readonly number[]): Observable<(ShopPlanBean | undefined)[]> {
    if (productIds.length === 0) return of([])
    return callEndpoint<{ plans: ShopPlanBean[] }>('/api/trans/shop/plansV2').pipe(
      map(({ plans }) => plansInOrder(productIds, plans)),
    )
  }

  getBuyVipActivity = () => callEndpoint<ActivityBean>('/api/hall/activity/6')
  getCoupons = () => callEndpoint('/api/trans/shop/coupons')
  verifyCoupon = (productId: number, couponCode: string) =>
    callEndpoint<{ discount: number }>('/api/trans/shop/verifyCoupon', {
      product_id: productId,
      coupon_code: couponCode,
    })

  submitOrder(productId: number, couponCode: string): Observable<SubmitOrderBean> {
    return callEndpoint<SubmitOrderBean>('/api/trans/shop/submitOrder', {
      product_id: productId,
      coupon_code: couponCode,
    }).pipe(tap((order) => order.gateway_pay_price <= 0 && this.emit('PaySuccess')))
  }

  /** The user's balance, which a payment may take from. */
  getBalance = () => callEndpoint<{ balance: number }>('/api/user/account/balance')

  getPayTypesV2 = (amount: number) =>
    callEndpoint<{ pay_methods: PayMethodBean[] }>('/api/trans/shop/payTypesV2', { amount })

  /** Pays an invoice; a free invoice goes without channel and type. */
  payOrder(invoiceId: number, payChannel?: string, payType?: string): Observable<PayOrderBean> {
    return callEndpoint<PayOrderBean>('/api/trans/shop/payOrder', {
      invoice_id: invoiceId,
      pay_channel: payChannel,
      pay_type: payType,
    }).pipe(tap((reply) => !reply.need_out_pay && this.emit('PaySuccess')))
  }

  getOrders = () => callEndpoint<{ orders: OrderBean[] }>('/api/trans/shop/orders')
  cancelOrder = (orderId: number) => callEndpoint<void>('/api/trans/shop/cancelOrder', { order_id: orderId })
  getCardExchangeInfo = () => callEndpoint<CardExchangeInfoBean>('/api/trans/shop/card/exchangeInfo')
  getCardBuyUrl = (productId: number) =>
    callEndpoint<{ buy_url: string }>('/api/trans/shop/card/buyUrl', { product_id: productId })

  cardExchange(cardNo: string): Observable<void> {
    return callEndpoint<void>('/api/trans/shop/card/exchange', { card_no: cardNo }).pipe(
      tap({ complete: () => this.emit('PaySuccess') }),
    )
  }

  getCardExchangeLogs = () => callEndpoint<{ logs: CardExchangeLogBean[] }>('/api/trans/shop/card/exchangeLogs')
}
