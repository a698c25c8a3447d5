import { callEndpoint } from '@/api/endpoints'
import { singleton } from '@/state/environment'

const instance = singleton(() => new ShopRepository())

/** Plans, coupons, orders, payment and card codes (filled in by the shop feature). */
export class ShopRepository {
  static getInstance(): ShopRepository {
    return instance.get()
  }

  getPlans = (shop?: 'time' | 'traffic') => callEndpoint('/api/trans/shop/plansV2', { shop })
  getPlansById = (productIds: number[]) =>
    callEndpoint('/api/trans/shop/plansById', { product_ids: JSON.stringify(productIds) })
  getCoupons = () => callEndpoint('/api/trans/shop/coupons')
  verifyCoupon = (productId: number, couponCode: string) =>
    callEndpoint('/api/trans/shop/verifyCoupon', { product_id: productId, coupon_code: couponCode })
  submitOrder = (productId: number, couponCode?: string) =>
    callEndpoint('/api/trans/shop/submitOrder', { product_id: productId, coupon_code: couponCode })
  getPayTypes = (amount: number) => callEndpoint('/api/trans/shop/payTypesV2', { amount })
  payOrder = (invoiceId: string, payChannel: string, payType: string) =>
    callEndpoint('/api/trans/shop/payOrder', { invoice_id: invoiceId, pay_channel: payChannel, pay_type: payType })
  getOrders = () => callEndpoint('/api/trans/shop/orders')
  cancelOrder = (orderId: number) => callEndpoint<void>('/api/trans/shop/cancelOrder', { order_id: orderId })
  getCardExchangeInfo = () => callEndpoint('/api/trans/shop/card/exchangeInfo')
  getCardBuyUrl = (productId: number) => callEndpoint('/api/trans/shop/card/buyUrl', { product_id: productId })
  exchangeCard = (cardNo: string) => callEndpoint<void>('/api/trans/shop/card/exchange', { card_no: cardNo })
  getCardExchangeLogs = () => callEndpoint('/api/trans/shop/card/exchangeLogs')
  getBuyVipActivity = () => callEndpoint('/api/hall/activity/6')
}
