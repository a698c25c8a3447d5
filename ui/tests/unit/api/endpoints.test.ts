import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { firstValueFrom } from 'rxjs'
import type { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { ApiManager } from '@/api/ApiManager'
import { callEndpoint, ENDPOINTS, type EndpointPath } from '@/api/endpoints'
import type { FormFields } from '@/api/RequestBuilder'
import { liveApi, startFakeService, type RunningService } from '../support/fakeService'

let service: RunningService
let api: ReturnType<typeof liveApi>

beforeAll(async () => {
  service = await startFakeService()
}, 30_000)
afterAll(async () => {
  ApiManager.resetInstance()
  await service.stop()
})
beforeEach(async () => {
  await service.control('POST', '/reset')
  api = liveApi(service.url)
})

interface JournalEntry {
  path: string
  problems: string[]
  answer: { status: number; ret?: number }
}

const call = <T = unknown>(path: EndpointPath, fields: FormFields = {}) =>
  firstValueFrom(callEndpoint<T>(path, fields), { defaultValue: undefined as T })
const failure = (path: EndpointPath, fields: FormFields = {}) =>
  call(path, fields).then(
    () => undefined,
    (e: ApiError) => e,
  )
const code = async (target: string) => (await service.control<Record<string, string>>('GET', '/codes'))[target]!
const as = (token: string | undefined) => (api.token.value = token)
const tokenOf = async (path: EndpointPath, fields: FormFields) => (await call<{ token: string }>(path, fields)).token

describe('every endpoint against the fake service', { timeout: 30_000 }, () => {
  it('reads every reply record, with nothing wrong on the wire', async () => {
    await call('/api/base/config')
    await call('/api/base/emailCode', { email: 'new@example.com' })
    await call('/api/user/passport/register', {
      email: 'new@example.com',
      password: 'new12345',
      verify_code: await code('new@example.com'),
      invite_code: 'ALICE1',
    })
    await call('/api/base/phoneCode', { phone: '13900000001' })
    await call('/api/user/passport/registerByPhone', {
      phone: '13900000001',
      password: 'new12345',
      verify_code: await code('13900000001'),
    })
    as(await tokenOf('/api/user/passport/registerByGuest', {}))
    await call('/api/user/passport/close')

    as(undefined)
    await call('/api/base/phoneCode', { phone: '13900000002' })
    const notRegistered = await failure('/api/user/passport/loginByPhoneCode', {
      phone: '13900000002',
      verify_code: await code('13900000002'),
    })
    expect(notRegistered?.code).toBe(ApiErrorCode.NOT_REGISTER)
    await call('/api/user/passport/registerByPhoneCode', { token: (notRegistered?.data as { token: string }).token })
    const noGoogle = await failure('/api/user/passport/loginByGoogle', { payload: 'google-dave' })
    await call('/api/user/passport/registerByGoogle', {
      token: (noGoogle?.data as { token: string }).token,
      invite_code: undefined,
    })
    await call('/api/user/passport/loginByGoogle', { payload: 'google-carol' })
    await call('/api/user/passport/login', { email: 'alice@example.com', password: 'alice123' })
    await call('/api/user/passport/loginByPhone', { phone: '13800000001', password: 'alice123' })
    await call('/api/base/phoneCode', { phone: '13800000001' })
    await call('/api/user/passport/loginByPhoneCode', { phone: '13800000001', verify_code: await code('13800000001') })
    as(await tokenOf('/api/user/passport/loginByAccount', { account: 'alice', password: 'alice123' }))

    await call('/api/user/info')
    await call('/api/user/updatePassword', { new_password: 'alice234', old_password: 'alice123' })
    await call('/api/user/setPassword', { password: 'alice345' })
    await call('/api/base/emailCode', { email: 'alice2@example.com' })
    await call('/api/user/bindEmail', {
      email: 'alice2@example.com',
      password: 'alice456',
      verify_code: await code('alice2@example.com'),
    })
    await call('/api/base/phoneCode', { phone: '13800000009' })
    await call('/api/user/bindPhone', {
      phone: '13800000009',
      password: 'alice456',
      verify_code: await code('13800000009'),
    })
    await call('/api/base/emailCode', { email: 'alice2@example.com' })
    await call('/api/user/passport/findPassword', {
      email: 'alice2@example.com',
      password: 'alice567',
      verify_code: await code('alice2@example.com'),
    })
    await call('/api/base/phoneCode', { phone: '13800000009' })
    await call('/api/user/passport/findPasswordByPhone', {
      phone: '13800000009',
      password: 'alice678',
      verify_code: await code('13800000009'),
    })

    for (const [path, fields] of [
      ['/api/user/passport/quickLoginInfo', { redirect: 'invite' }],
      ['/api/user/passport/h5/credentials', {}],
      ['/api/user/invite/info', {}],
      ['/api/user/invite/list', { page: 1, num: 20 }],
      ['/api/user/message/unread', {}],
      ['/api/user/message/list', {}],
      ['/api/user/traffic/logs', { num: 20, last_id: undefined }],
      ['/api/user/agent/desc', {}],
      ['/api/user/agent/info', {}],
      ['/api/user/agent/rebateLogs', { num: 20, last_id: 10 }],
      ['/api/user/account/balance', {}],
      ['/api/user/account/logs', { num: 20 }],
      ['/api/user/account/bindWallet', { wallet_address: 'TXYZ' }],
      ['/api/user/account/wallet', {}],
      ['/api/user/account/withdraw', { amount: 10 }],
      ['/api/user/account/withdrawOrders', {}],
      ['/api/hall/servers', { route: 0 }],
      ['/api/hall/notices', {}],
      ['/api/hall/bannersV2', {}],
      ['/api/hall/activity/6', {}],
      ['/api/hall/activity/7', {}],
      ['/api/hall/activity/lottery/desc', {}],
      ['/api/hall/activity/lottery/start', {}],
      ['/api/trans/shop/plansV2', { shop: 'time' }],
      ['/api/trans/shop/plansById', { product_ids: JSON.stringify([101, 201]) }],
      ['/api/trans/shop/coupons', {}],
      ['/api/trans/shop/verifyCoupon', { product_id: 101, coupon_code: 'HALF' }],
      ['/api/trans/shop/payTypesV2', { amount: 9.9 }],
      ['/api/trans/shop/card/exchangeInfo', {}],
      ['/api/trans/shop/card/buyUrl', { product_id: 101 }],
      ['/api/trans/shop/card/exchange', { card_no: 'CARD-0001' }],
      ['/api/trans/shop/card/exchangeLogs', {}],
      ['/api/base/uploadInfo', { suffix: '.log.zip' }],
      ['/api/base/activate', {}],
    ] as [EndpointPath, FormFields][]) {
      await call(path, fields)
    }

    await service.control('PATCH', '/users/1001', { balance: 0 })
    const { invoice_id: unpaid } = await call<{ invoice_id: number }>('/api/trans/shop/submitOrder', {
      product_id: 101,
      coupon_code: 'SAVE5',
    })
    const pay = await call<{ need_out_pay: boolean; open_pay_type: number }>('/api/trans/shop/payOrder', {
      invoice_id: unpaid,
      pay_channel: 'fake-a',
      pay_type: 'alipay',
    })
    expect(pay).toMatchObject({ need_out_pay: true, open_pay_type: 2 })
    const orders = await call<{ orders: { order_id: number }[] }>('/api/trans/shop/orders')
    await call('/api/trans/shop/cancelOrder', { order_id: orders.orders[0]!.order_id })

    as(await tokenOf('/api/user/passport/loginByAccount', { account: 'bob', password: 'bob12345' }))
    await call('/api/user/invite/bind', { invite_code: 'ALICE1' })
    await call('/api/user/passport/logout')

    const journal = await service.control<JournalEntry[]>('GET', '/journal?prefix=/api/')
    expect(journal.filter((e) => e.problems.length > 0)).toEqual([])
    const answered = new Set(journal.map((e) => e.path))
    expect(Object.keys(ENDPOINTS).filter((path) => !answered.has(path))).toEqual([])
    const notOk = journal.filter((e) => e.answer.ret !== 1).map((e) => [e.path, e.answer.ret])
    expect(notOk).toEqual([
      ['/api/user/passport/loginByPhoneCode', 107],
      ['/api/user/passport/loginByGoogle', 107],
    ])
  })

  it('turns a malformed reply of any endpoint into a response error', async () => {
    const results: [string, number | undefined][] = []
    for (const [path, endpoint] of Object.entries(ENDPOINTS) as [EndpointPath, { reply?: unknown }][]) {
      await service.control('POST', '/faults', {
        path,
        malformed: endpoint.reply ? 'bad-data' : 'not-object',
        times: 1,
      })
      results.push([path, (await failure(path))?.code])
    }
    expect(results.filter(([, c]) => c !== ApiErrorCode.RESPONSE_ERROR)).toEqual([])
  })

  it('sends authorization on POST only, and never to the configuration endpoint', async () => {
    as(await tokenOf('/api/user/passport/loginByAccount', { account: 'alice', password: 'alice123' }))
    await call('/api/base/config')
    await firstValueFrom(api.manager.api.get(`${service.url}/server-config/primary`))
    const journal = await service.control<(JournalEntry & { headers: Record<string, string> })[]>('GET', '/journal')
    expect(journal.map((e) => [e.path, e.headers.authorization !== undefined])).toEqual([
      ['/api/user/passport/loginByAccount', false],
      ['/api/base/config', false],
      ['/server-config/primary', false],
    ])
  })

  it('follows the service clock through the timestamp header', async () => {
    await service.control('POST', '/clock', { now: 1_800_000_000_000 })
    await call('/api/hall/notices')
    expect(Math.abs(api.manager.getServerTime() - 1_800_000_000_000)).toBeLessThan(2000)
  })

  it('answers ret 100 of an expired login with the token-invalid event', async () => {
    as(await tokenOf('/api/user/passport/loginByAccount', { account: 'alice', password: 'alice123' }))
    await service.control('POST', '/tokens/expire', {})
    let invalid = 0
    api.manager.on('TokenInvalid', () => invalid++)
    expect(await failure('/api/user/info')).toMatchObject({ code: 100, message: 'Token expired' })
    expect(invalid).toBe(1)
  })
})
