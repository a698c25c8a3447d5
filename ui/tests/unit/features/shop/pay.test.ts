import { of, Subject, throwError, type Observable } from 'rxjs'
import { describe, expect, it, vi } from 'vitest'
import type { PayMethodBean, PayOrderBean } from '@/features/shop/beans'
import { payAmounts } from '@/features/shop/pay/payAmounts'
import { NO_METHOD_TEXT, payOutcome } from '@/features/shop/pay/payOutcome'
import { PaySheet } from '@/features/shop/pay/PaySheet'
import { ShopPayManager, type ShopPayDeps } from '@/features/shop/pay/ShopPayManager'
import { OpenPayType, PayType } from '@/records/enums'
import { shopPlan as plan } from './plan'

const method = (fields: Partial<PayMethodBean> = {}): PayMethodBean => ({
  pay_channel: 'chan',
  pay_type: PayType.ALIPAY,
  pay_type_name: 'Alipay',
  pay_type_title: 'Alipay title',
  ...fields,
})

const TEXTS = { phoneBrowser: 'Open on your phone', wrongOpenPayType: 'Unsupported payment' }

describe('the pay sheet amounts', () => {
  it.each([
    { price: 30, discount: 50, balance: 10, want: { discount: 30, balance: undefined, total: 0 } },
    { price: 30, discount: 0, balance: 10, want: { discount: undefined, balance: 10, total: 20 } },
    { price: 30, discount: 0, balance: 40, want: { discount: undefined, balance: 30, total: 0 } },
    { price: 30, discount: 5, balance: 10, want: { discount: 5, balance: 10, total: 15 } },
    { price: 30, discount: 0, balance: 0, want: { discount: undefined, balance: undefined, total: 30 } },
    { price: 0.3, discount: 0.1, balance: 0.1, want: { discount: 0.1, balance: 0.1, total: 0.1 } },
    { price: 0.3, discount: 0, balance: 0.2, want: { discount: undefined, balance: 0.2, total: 0.1 } },
  ])('price $price, discount $discount, balance $balance', ({ price, discount, balance, want }) => {
    expect(payAmounts(price, discount, balance)).toEqual(want)
  })

  it('computes in decimal where binary floating point would drift', () => {
    // In floating point 0.5 - 0.1 - 0.1 is 0.30000000000000004 and 0.3 - 0.1 is 0.19999999999999998.
    expect(payAmounts(0.5, 0.1, 0.1).total).toBe(0.3)
    expect(payAmounts(0.3, 0.1, 0).total).toBe(0.2)
  })
})

describe('the pay sheet coupon', () => {
  function sheet(verify: (code: string) => Observable<{ discount: number }>) {
    const paid: string[] = []
    /** The discount the sheet showed when each payment went out. */
    const shownWhenPaid: Array<number | undefined> = []
    const toasts: unknown[] = []
    const verifyCoupon = vi.fn((_: number, code: string) => verify(code))
    const state: PaySheet = new PaySheet(plan(), 10, true, {
      verifyCoupon,
      toastError: (error) => toasts.push(error),
      pay: (coupon) => (paid.push(coupon), shownWhenPaid.push(state.amounts.value.discount)),
    })
    return { state, paid, shownWhenPaid, toasts, verifyCoupon }
  }

  it('verifies the trimmed code and submits that verified code', () => {
    const s = sheet(() => of({ discount: 5 }))
    s.state.setCode('  SAVE5 ')
    s.state.verify()
    expect(s.verifyCoupon).toHaveBeenCalledWith(101, 'SAVE5')
    expect(s.state.amounts.value).toEqual({ discount: 5, balance: 10, total: 15 })
    s.state.pay()
    expect(s.paid).toEqual(['SAVE5'])
    expect(s.verifyCoupon).toHaveBeenCalledTimes(1)
  })

  it.each([
    { name: 'an accepted one goes with the order, its discount shown', answer: { discount: 5 }, paid: ['SAVE5'] },
    { name: 'a refused one stops the payment and says why', answer: new Error('Invalid coupon'), paid: [] },
  ])('a typed code nobody verified is checked on pay: $name', ({ answer, paid }) => {
    const reply = new Subject<{ discount: number }>()
    const s = sheet(() => reply)
    s.state.setCode(' SAVE5  ')
    s.state.pay()
    expect(s.verifyCoupon).toHaveBeenCalledWith(101, 'SAVE5')
    // The sheet shows the check running and the payment waiting for it.
    expect(s.state.state).toMatchObject({ checking: true, payAfterCheck: true })
    expect(s.paid).toEqual([])
    if (answer instanceof Error) reply.error(answer)
    else reply.next(answer)
    expect(s.paid).toEqual(paid)
    expect(s.shownWhenPaid).toEqual(paid.map(() => 5))
    expect(s.toasts).toHaveLength(answer instanceof Error ? 1 : 0)
    expect(s.state.state).toMatchObject({ checking: false, payAfterCheck: false })
  })

  it('an edit after the check drops it: the edited code is checked again on pay', () => {
    const s = sheet((code) => of({ discount: code === 'SAVE50' ? 50 : 5 }))
    s.state.setCode('SAVE5')
    s.state.verify()
    s.state.setCode('SAVE50')
    expect(s.state.amounts.value.discount).toBeUndefined()
    s.state.pay()
    expect(s.verifyCoupon).toHaveBeenLastCalledWith(101, 'SAVE50')
    expect(s.paid).toEqual(['SAVE50'])
    expect(s.shownWhenPaid).toEqual([30])
  })

  it('pays without a coupon when the field is empty or blank, asking nothing', () => {
    const s = sheet(() => of({ discount: 5 }))
    s.state.pay()
    s.state.setCode('   ')
    s.state.pay()
    expect(s.paid).toEqual(['', ''])
    expect(s.verifyCoupon).not.toHaveBeenCalled()
  })

  it('an empty code asks nothing; a refused one toasts and leaves no discount', () => {
    const s = sheet(() => throwError(() => new Error('Invalid coupon')))
    s.state.setCode('   ')
    s.state.verify()
    expect(s.verifyCoupon).not.toHaveBeenCalled()
    s.state.setCode('NOPE')
    s.state.verify()
    expect(s.toasts).toHaveLength(1)
    expect(s.state.state.discount).toBe(0)
  })

  it('a second check cancels the one still running', () => {
    const replies = new Map<string, Subject<{ discount: number }>>()
    const s = sheet((code) => {
      const reply = new Subject<{ discount: number }>()
      replies.set(code, reply)
      return reply
    })
    s.state.setCode('A')
    s.state.verify()
    s.state.setCode('B')
    s.state.verify()
    replies.get('A')!.next({ discount: 20 })
    expect(s.state.state.discount).toBe(0)
    replies.get('B')!.next({ discount: 3 })
    expect(s.state.amounts.value.discount).toBe(3)
  })

  it.each([
    { name: 'pays with the coupon once the check accepts it', answer: { discount: 5 }, paid: ['SAVE5'], toasts: 0 },
    {
      name: 'pays nothing when the check refuses it, and says why',
      answer: new Error('Invalid coupon'),
      paid: [],
      toasts: 1,
    },
  ])('a tap on "pay" while the coupon is checked $name', ({ answer, paid, toasts }) => {
    const reply = new Subject<{ discount: number }>()
    const s = sheet(() => reply)
    s.state.setCode('SAVE5')
    s.state.verify()
    expect(s.state.state).toMatchObject({ checking: true, payAfterCheck: false })
    s.state.pay()
    expect(s.state.state.payAfterCheck).toBe(true)
    expect(s.paid).toEqual([])
    if (answer instanceof Error) reply.error(answer)
    else reply.next(answer)
    expect(s.paid).toEqual(paid)
    expect(s.toasts).toHaveLength(toasts)
    // The answer stays on the sheet.
    expect(s.state.state.discount).toBe(answer instanceof Error ? 0 : 5)
  })

  it('an edit of the code while a payment waits for the check drops both', () => {
    const reply = new Subject<{ discount: number }>()
    const s = sheet(() => reply)
    s.state.setCode('SAVE5')
    s.state.verify()
    s.state.pay()
    s.state.setCode('')
    expect(reply.observed).toBe(false)
    expect(s.state.state).toMatchObject({ checking: false, payAfterCheck: false })
    expect(s.paid).toEqual([])
    s.state.pay()
    expect(s.paid).toEqual([''])
  })
})

describe('what follows a payOrder answer', () => {
  const reply = (fields: Partial<PayOrderBean>): PayOrderBean => ({
    need_out_pay: true,
    open_pay_type: OpenPayType.URL,
    pay_session: 'https://pay.example/s1',
    ...fields,
  })
  const wechat = method({ pay_type: PayType.WECHAT, pay_type_title: 'WeChat' })

  it.each([
    { name: 'no outside step', reply: reply({ need_out_pay: false }), method: wechat, want: { kind: 'paid' } },
    {
      name: 'address for the computer',
      reply: reply({ support_pc: true }),
      method: wechat,
      want: { kind: 'browser', url: 'https://pay.example/s1' },
    },
    {
      name: 'address for a phone',
      reply: reply({ support_pc: false }),
      method: wechat,
      want: {
        kind: 'qr',
        page: { type: 'wechat', title: 'Open on your phone', session: 'https://pay.example/s1' },
      },
    },
    {
      name: 'QR text',
      reply: reply({ open_pay_type: OpenPayType.QR_CODE, pay_session: 'wxp://abc' }),
      method: wechat,
      want: { kind: 'qr', page: { type: 'wechat', title: 'WeChat', session: 'wxp://abc' } },
    },
    {
      name: 'QR picture',
      reply: reply({ open_pay_type: OpenPayType.QR_CODE_IMG, pay_session: 'https://x/qr.png' }),
      method: wechat,
      want: { kind: 'qr', page: { type: 'wechat', title: 'WeChat', img: 'https://x/qr.png' } },
    },
    ...[OpenPayType.URL, OpenPayType.QR_CODE, OpenPayType.QR_CODE_IMG].map((open) => ({
      name: `type ${open} without a method`,
      reply: reply({ open_pay_type: open }),
      method: undefined,
      want: { kind: 'error', text: NO_METHOD_TEXT },
    })),
    ...[OpenPayType.NONE, OpenPayType.APP, OpenPayType.FORM, 9].map((open) => ({
      name: `type ${open}`,
      reply: reply({ open_pay_type: open as OpenPayType }),
      method: wechat,
      want: { kind: 'error', text: 'Unsupported payment' },
    })),
  ])('$name', ({ reply, method, want }) => {
    expect(payOutcome(reply, method, TEXTS)).toEqual(want)
  })
})

describe('the payment of a plan', () => {
  function manager(overrides: Partial<ShopPayDeps> = {}) {
    const log: string[] = []
    let sheet: PaySheet | undefined
    let choose: ((m: PayMethodBean) => void) | undefined
    const deps: ShopPayDeps = {
      getBalance: () => of({ balance: 0 }),
      verifyCoupon: () => of({ discount: 0 }),
      submitOrder: (id, coupon) => (log.push(`submit ${id} "${coupon}"`), of({ invoice_id: 7, gateway_pay_price: 30 })),
      getPayTypesV2: (amount) => (log.push(`methods ${amount}`), of({ pay_methods: [method()] })),
      payOrder: (id, channel, type) => (
        log.push(`pay ${id} ${channel} ${type}`),
        of({ need_out_pay: true, support_pc: true, open_pay_type: OpenPayType.URL, pay_session: 'https://pay/1' })
      ),
      underLoading: (stream) => stream,
      openPaySheet: (s) => ((sheet = s), log.push('pay sheet'), { close: () => log.push('pay sheet closed') }),
      openMethodSheet: (methods, amount, c) => (
        (choose = c),
        log.push(`method sheet ${methods.length} for ${amount}`),
        { close: () => log.push('method sheet closed') }
      ),
      openBrowser: async (url) => void log.push(`browser ${url}`),
      showFinishDialog: () => log.push('finish dialog'),
      toPayQRCode: (page) => log.push(`qr ${JSON.stringify(page)}`),
      toastInfo: (text) => log.push(`info ${text}`),
      toastError: (error) => log.push(`error ${(error as Error).message}`),
      texts: { ...TEXTS, paySuccess: 'Paid', payTypeEmpty: 'No methods' },
      ...overrides,
    }
    const pay = new ShopPayManager(deps)
    return { pay, log, sheet: () => sheet!, choose: (m: PayMethodBean) => choose!(m) }
  }

  it('walks sheet, order, method and browser, reloading the list once the order is placed', async () => {
    const m = manager()
    const submitted = vi.fn()
    m.pay.payGoods(plan(), true, () => (submitted(), m.log.push('reload')))
    m.sheet().pay()
    m.choose(method())
    await Promise.resolve()
    expect(m.log).toEqual([
      'pay sheet',
      'submit 101 ""',
      'reload',
      'methods 30',
      'pay sheet closed',
      'method sheet 1 for 30',
      'method sheet closed',
      'pay 7 chan alipay',
      'browser https://pay/1',
      'finish dialog',
    ])
  })

  it('a free order skips the methods and pays the invoice without one', () => {
    const m = manager({
      submitOrder: () => of({ invoice_id: 8, gateway_pay_price: 0 }),
      payOrder: (id, channel, type) => (
        m.log.push(`pay ${id} ${channel} ${type}`),
        of({ need_out_pay: false, open_pay_type: OpenPayType.NONE, pay_session: '' })
      ),
    })
    m.pay.payGoods(plan(), false, () => undefined)
    m.sheet().pay()
    expect(m.log).toEqual(['pay sheet', 'pay sheet closed', 'pay 8 undefined undefined', 'info Paid'])
  })

  it.each([
    {
      name: 'the balance fails',
      overrides: { getBalance: () => throwError(() => new Error('down')) },
      want: ['error down'],
    },
    {
      name: 'no method is offered',
      overrides: { getPayTypesV2: () => of({ pay_methods: [] }) },
      want: ['pay sheet', 'submit 101 ""', 'error No methods'],
    },
    {
      name: 'the order is refused',
      overrides: { submitOrder: () => throwError(() => new Error('refused')) },
      want: ['pay sheet', 'error refused'],
    },
  ])('keeps the sheet when $name', ({ overrides, want }) => {
    const m = manager(overrides as Partial<ShopPayDeps>)
    m.pay.payGoods(plan(), true, () => undefined)
    m.sheet()?.pay()
    expect(m.log).toEqual(want)
  })

  it('toasts a browser that does not open, and sends no finish dialog', async () => {
    const m = manager({ openBrowser: () => Promise.reject(new Error('Not a web address: file:///x')) })
    m.pay.payGoods(plan(), true, () => undefined)
    m.sheet().pay()
    m.choose(method())
    await Promise.resolve()
    await Promise.resolve()
    expect(m.log.slice(-1)).toEqual(['error Not a web address: file:///x'])
  })
})
