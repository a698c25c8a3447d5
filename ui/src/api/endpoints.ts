import type { Observable } from 'rxjs'
import type { RecordType } from '@/lib/schema'
import { ConfigBean, UploadInfoBean } from '@/records/base'
import {
  ActivityBean,
  BannersBean,
  LotteryDescBean,
  LotteryResultBean,
  NoticesBean,
  ServersReplyBean,
} from '@/records/hall'
import {
  CardBuyUrlBean,
  CardExchangeInfoBean,
  CardExchangeLogsBean,
  CouponsBean,
  DiscountBean,
  OrdersBean,
  PayMethodsBean,
  PayOrderBean,
  PlansBean,
  SubmitOrderBean,
} from '@/records/shop'
import {
  AgentDescBean,
  AgentInfoBean,
  BalanceBean,
  BalanceLogsBean,
  InfoBean,
  InviteInfoBean,
  InviteListBean,
  MessageListBean,
  MessageUnreadBean,
  OptionalTokenBean,
  RebateLogsBean,
  TokenBean,
  TrafficLogsBean,
  UrlBean,
  WalletBean,
  WithdrawOrdersBean,
} from '@/records/user'
import { RequestBuilder, type FormFields } from './RequestBuilder'

export interface Endpoint {
  /** The reply record; nothing when `data` is not read. */
  reply?: RecordType<unknown>
  /** Milliseconds, when not the client's default. */
  timeout?: number
  /** Sent without `authorization` even when logged in. */
  noToken?: true
}

const VOID: Endpoint = {}
const of = (reply: RecordType<unknown>, extra: Omit<Endpoint, 'reply'> = {}): Endpoint => ({ reply, ...extra })

/** Every endpoint of the service: all POST with form fields. */
export const ENDPOINTS = {
  '/api/user/info': of(InfoBean),
  '/api/user/updatePassword': VOID,
  '/api/user/bindEmail': VOID,
  '/api/user/bindPhone': VOID,
  '/api/user/setPassword': VOID,
  '/api/user/passport/register': of(TokenBean),
  '/api/user/passport/registerByPhone': of(TokenBean),
  '/api/user/passport/registerByGuest': of(OptionalTokenBean),
  '/api/user/passport/registerByPhoneCode': of(TokenBean),
  '/api/user/passport/registerByGoogle': of(TokenBean),
  '/api/user/passport/login': of(TokenBean),
  '/api/user/passport/loginByPhone': of(TokenBean),
  '/api/user/passport/loginByAccount': of(TokenBean),
  '/api/user/passport/loginByPhoneCode': of(TokenBean),
  '/api/user/passport/loginByGoogle': of(TokenBean),
  '/api/user/passport/logout': VOID,
  '/api/user/passport/findPassword': VOID,
  '/api/user/passport/findPasswordByPhone': VOID,
  '/api/user/passport/quickLoginInfo': of(UrlBean),
  '/api/user/passport/close': VOID,
  '/api/user/passport/h5/credentials': of(TokenBean),
  '/api/user/invite/bind': VOID,
  '/api/user/invite/info': of(InviteInfoBean),
  '/api/user/invite/list': of(InviteListBean),
  '/api/user/message/unread': of(MessageUnreadBean),
  '/api/user/message/list': of(MessageListBean),
  '/api/user/traffic/logs': of(TrafficLogsBean),
  '/api/user/agent/desc': of(AgentDescBean),
  '/api/user/agent/info': of(AgentInfoBean),
  '/api/user/agent/rebateLogs': of(RebateLogsBean),
  '/api/user/account/balance': of(BalanceBean),
  '/api/user/account/logs': of(BalanceLogsBean),
  '/api/user/account/bindWallet': VOID,
  '/api/user/account/wallet': of(WalletBean),
  '/api/user/account/withdraw': VOID,
  '/api/user/account/withdrawOrders': of(WithdrawOrdersBean),
  '/api/hall/servers': of(ServersReplyBean),
  '/api/hall/notices': of(NoticesBean),
  '/api/hall/bannersV2': of(BannersBean),
  '/api/hall/activity/6': of(ActivityBean),
  '/api/hall/activity/7': of(ActivityBean),
  '/api/hall/activity/lottery/desc': of(LotteryDescBean),
  '/api/hall/activity/lottery/start': of(LotteryResultBean),
  '/api/trans/shop/plansV2': of(PlansBean),
  '/api/trans/shop/plansById': of(PlansBean),
  '/api/trans/shop/coupons': of(CouponsBean),
  '/api/trans/shop/verifyCoupon': of(DiscountBean),
  '/api/trans/shop/submitOrder': of(SubmitOrderBean),
  '/api/trans/shop/payTypesV2': of(PayMethodsBean),
  '/api/trans/shop/payOrder': of(PayOrderBean, { timeout: 60_000 }),
  '/api/trans/shop/orders': of(OrdersBean),
  '/api/trans/shop/cancelOrder': VOID,
  '/api/trans/shop/card/exchangeInfo': of(CardExchangeInfoBean),
  '/api/trans/shop/card/buyUrl': of(CardBuyUrlBean),
  '/api/trans/shop/card/exchange': VOID,
  '/api/trans/shop/card/exchangeLogs': of(CardExchangeLogsBean),
  '/api/base/config': of(ConfigBean, { noToken: true }),
  '/api/base/emailCode': { timeout: 30_000 },
  '/api/base/phoneCode': { timeout: 30_000 },
  '/api/base/uploadInfo': of(UploadInfoBean),
  '/api/base/activate': VOID,
} as const satisfies Record<string, Endpoint>

export type EndpointPath = keyof typeof ENDPOINTS

/** A request to an endpoint of the table with its time limit and token rule. */
export function endpointRequest(path: EndpointPath, fields: FormFields = {}): RequestBuilder {
  const endpoint: Endpoint = ENDPOINTS[path]
  const builder = RequestBuilder.newInstance(path).data(fields)
  if (endpoint.timeout !== undefined) builder.timeout(endpoint.timeout)
  if (endpoint.noToken) builder.token(false)
  return builder
}

/** Calls an endpoint and reads its reply record (or only its outcome, for endpoints without one). */
export function callEndpoint<T = unknown>(path: EndpointPath, fields: FormFields = {}): Observable<T> {
  const endpoint: Endpoint = ENDPOINTS[path]
  const builder = endpointRequest(path, fields)
  return (endpoint.reply ? builder.build(endpoint.reply) : builder.buildVoid()) as Observable<T>
}
