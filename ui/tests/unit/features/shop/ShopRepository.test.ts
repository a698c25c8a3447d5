import { firstValueFrom, type Observable } from 'rxjs'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { ApiRequest } from '@/api/ApiRequest'
import { ShopRepository } from '@/features/shop/ShopRepository'
import { fakeApi } from '../../support/apiEnvironment'
import { shopPlan } from './plan'

const plan = (id: number) => shopPlan({ product_id: id, name: `Plan ${id}` })

const pathOf = (request: ApiRequest) => new URL(request.url, 'https://api.example.test').pathname
const fieldsOf = (request: ApiRequest) => Object.fromEntries(new URLSearchParams(String(request.data ?? '')))
const ok = (data: unknown) => ({ data: { ret: 1, msg: 'ok', data } })

/** A repository over a service that answers each path from `replies`. */
function shopOver(replies: Record<string, unknown>) {
  const api = fakeApi((request) => {
    const path = pathOf(request)
    if (!(path in replies)) return { data: { ret: 0, msg: `no reply for ${path}` } }
    return ok(replies[path])
  })
  const shop = ShopRepository.getInstance()
  const paid = vi.fn()
  shop.on('PaySuccess', paid)
  return { ...api, shop, paid }
}

afterEach(() => vi.useRealTimers())

describe('the shop repository', () => {
  it('joins each plan to its gift from the running buy-VIP activity', async () => {
    const { shop, requests } = shopOver({
      '/api/trans/shop/plansV2': { plans: [plan(1), plan(2)] },
      '/api/hall/activity/6': { status: true, content: [{ target: 2, desc: '+3 days' }] },
    })
    const { plans } = await firstValueFrom(shop.getPlans('time'))
    expect(plans.map((p) => [p.plan.product_id, p.gift])).toEqual([
      [1, undefined],
      [2, '+3 days'],
    ])
    expect(fieldsOf(requests.find((r) => pathOf(r) === '/api/trans/shop/plansV2')!)).toMatchObject({ shop: 'time' })
  })

  it('gives no gifts while the activity is off, and fails when either request fails', async () => {
    const off = shopOver({
      '/api/trans/shop/plansV2': { plans: [plan(2)] },
      '/api/hall/activity/6': { status: false, content: [{ target: 2, desc: '+3 days' }] },
    })
    expect((await firstValueFrom(off.shop.getPlans('time'))).plans[0]!.gift).toBeUndefined()
    const broken = shopOver({ '/api/trans/shop/plansV2': { plans: [plan(2)] } })
    await expect(firstValueFrom(broken.shop.getPlans('time'))).rejects.toThrow()
  })

  it('finds plans by id in the order asked, nothing for an unknown id, no request for none', async () => {
    const { shop, requests } = shopOver({
      '/api/trans/shop/plansById': { plans: [plan(1), plan(3)] },
      '/api/trans/shop/plansV2': { plans: [plan(3)] },
    })
    const byId = await firstValueFrom(shop.getPlanGoods([3, 2, 1]))
    expect(byId.map((p) => p?.product_id)).toEqual([3, undefined, 1])
    expect(fieldsOf(requests[0]!).product_ids).toBe('[3,2,1]')
    expect((await firstValueFrom(shop.getValidPlanGoods([1, 3]))).map((p) => p?.product_id)).toEqual([undefined, 3])
    expect(await firstValueFrom(shop.getPlanGoods([]))).toEqual([])
    expect(requests).toHaveLength(2)
  })

  it.each<{ name: string; call: (s: ShopRepository) => Observable<unknown>; reply: unknown; paid: number }>([
    {
      name: 'a free order',
      call: (s: ShopRepository) => s.submitOrder(1, ''),
      reply: { invoice_id: 1, gateway_pay_price: 0 },
      paid: 1,
    },
    {
      name: 'an order to pay',
      call: (s: ShopRepository) => s.submitOrder(1, ''),
      reply: { invoice_id: 1, gateway_pay_price: 5 },
      paid: 0,
    },
    {
      name: 'a payment without an outside step',
      call: (s: ShopRepository) => s.payOrder(1),
      reply: { need_out_pay: false, open_pay_type: 0, pay_session: '' },
      paid: 1,
    },
    {
      name: 'a payment in the browser',
      call: (s: ShopRepository) => s.payOrder(1, 'c', 'alipay'),
      reply: { need_out_pay: true, open_pay_type: 2, pay_session: 'https://p' },
      paid: 0,
    },
    { name: 'a card exchanged', call: (s: ShopRepository) => s.cardExchange('CARD'), reply: undefined, paid: 1 },
  ])('announces a completed payment: $name', async ({ call, reply, paid }) => {
    const world = shopOver({
      '/api/trans/shop/submitOrder': reply,
      '/api/trans/shop/payOrder': reply,
      '/api/trans/shop/card/exchange': reply,
    })
    await firstValueFrom(call(world.shop), { defaultValue: undefined })
    expect(world.paid).toHaveBeenCalledTimes(paid)
  })

  it('a refused card announces nothing', async () => {
    const world = shopOver({})
    await expect(firstValueFrom(world.shop.cardExchange('NOPE'), { defaultValue: undefined })).rejects.toThrow()
    expect(world.paid).not.toHaveBeenCalled()
  })

  it('pays a free invoice without channel and type', async () => {
    const { shop, requests } = shopOver({
      '/api/trans/shop/payOrder': { need_out_pay: false, open_pay_type: 0, pay_session: '' },
    })
    await firstValueFrom(shop.payOrder(7))
    expect(fieldsOf(requests[0]!)).toEqual({ invoice_id: '7' })
  })

  it.each([
    { replyAfterMs: 50_000, succeeds: true },
    { replyAfterMs: 61_000, succeeds: false },
  ])('waits up to a minute for payOrder: a reply after $replyAfterMs ms', async ({ replyAfterMs, succeeds }) => {
    vi.useFakeTimers()
    // The native transport gives up once the request's own time limit has passed.
    fakeApi(
      (request) =>
        new Promise((resolve, reject) => {
          const limit = setTimeout(() => reject(new Error('timed out')), request.timeout!)
          setTimeout(() => {
            clearTimeout(limit)
            resolve(ok({ need_out_pay: true, open_pay_type: 4, pay_session: 'qr' }))
          }, replyAfterMs)
        }),
    )
    const result = firstValueFrom(ShopRepository.getInstance().payOrder(1, 'c', 'wechat')).then(
      () => 'paid',
      () => 'failed',
    )
    await vi.advanceTimersByTimeAsync(replyAfterMs)
    expect(await result).toBe(succeeds ? 'paid' : 'failed')
  })
})
