import { describe, expect, it, vi } from 'vitest'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { downloadTarget, ImageSaver, imageMimeOf, type ImagePorts } from '@/features/shop/ImageUtil'
import type { CardExchangeLogBean, OrderBean } from '@/features/shop/beans'
import { cardLogStatus, orderDetail, orderStatus } from '@/features/shop/orders/orderRows'
import { InvoiceStatus, OrderStatus } from '@/records/enums'

const plan = { product_id: 101, name: 'VIP Month', type: 'time', price: 30 } as OrderBean['plan']

const order = (fields: Partial<OrderBean>): OrderBean => ({
  plan,
  order_id: 1,
  trade_no: 'T1',
  price: 30,
  coupon_pay_price: 0,
  balance_pay_price: 0,
  status: OrderStatus.ACTIVATED,
  create_time: 0,
  invoice_id: 7,
  invoice_status: InvoiceStatus.UNPAID,
  ...fields,
})

describe('order rows', () => {
  it.each([
    { invoice: InvoiceStatus.UNPAID, status: OrderStatus.PENDING_PAYMENT, key: 'order_status_unpaid' },
    { invoice: InvoiceStatus.PAID_GATEWAY, status: OrderStatus.ACTIVATED, key: 'order_status_paid' },
    { invoice: InvoiceStatus.PAID_BALANCE, status: OrderStatus.CARRIED, key: 'order_status_carried' },
    { invoice: InvoiceStatus.PAID_ADMIN, status: OrderStatus.EXPIRED, key: 'order_status_paid' },
    { invoice: InvoiceStatus.CANCELLED, status: OrderStatus.CANCELLED, key: 'order_status_canceled' },
  ])('invoice $invoice of an order $status reads $key', ({ invoice, status, key }) => {
    expect(orderStatus(order({ invoice_status: invoice, status }), () => undefined)?.key).toBe(key)
  })

  it('logs an invoice state it does not know and shows no status', () => {
    const logs: string[] = []
    expect(orderStatus(order({ invoice_status: 'refunded' as InvoiceStatus }), (t) => logs.push(t))).toBeUndefined()
    expect(logs).toEqual(['Wrong order invoice status: refunded'])
  })

  it('calls a card exchange carried only when it is', () => {
    const log = (status: OrderStatus) => ({ status }) as CardExchangeLogBean
    expect(Object.values(OrderStatus).map((s) => [s, cardLogStatus(log(s)).key])).toEqual(
      Object.values(OrderStatus).map((s) => [
        s,
        s === OrderStatus.CARRIED ? 'order_status_carried' : 'order_card_key_status_exchanged',
      ]),
    )
  })

  it('lists what the coupon and the balance paid only when they paid something', () => {
    const labels = (o: OrderBean) => orderDetail(o, undefined).lines.map((l) => `${l.label}=${l.value}`)
    expect(labels(order({ coupon_pay_price: 5, balance_pay_price: 10.5 }))).toEqual(
      expect.arrayContaining(['Discount=-$5', 'Paid from balance=-$10.5', 'Paid at=']),
    )
    expect(labels(order({})).some((l) => l.startsWith('Discount=') || l.startsWith('Paid from'))).toBe(false)
  })
})

describe('saving pictures', () => {
  function saver(path: string | undefined) {
    const ports = {
      save: vi.fn(async () => path),
      render: vi.fn(async () => new Uint8Array([1])),
      fetchImage: vi.fn(async () => new Uint8Array([2])),
      writeFile: vi.fn(async () => undefined),
    } satisfies ImagePorts
    return { ports, saver: new ImageSaver(ports) }
  }

  it.each([
    ['a.png', 'image/png'],
    ['A.JPG', 'image/jpeg'],
    ['a.jpeg', 'image/jpeg'],
    ['a.gif', undefined],
    ['png', undefined],
  ])('%s is saved as %s', (name, mime) => {
    expect(imageMimeOf(name)).toBe(mime)
  })

  it.each([
    ['https://x/files/images/qr.png?sha256=ab', 'qr.png', ['png']],
    ['https://x/a/code.JPEG', 'code.JPEG', ['jpg', 'jpeg']],
    ['https://x/a/picture/', 'picture', undefined],
    ['https://x/', undefined, undefined],
    ['https://x/a/%E4%BB%98%E6%AC%BE.png', '付款.png', ['png']],
    ['https://x/a/100%off%ZZ.png', '100%off%ZZ.png', ['png']],
    ['https://x/a/..%2F..%2Fbin%2Fcode.png', '..%2F..%2Fbin%2Fcode.png', ['png']],
  ])('a download of %s suggests %s', (url, name, extensions) => {
    expect(downloadTarget(url)).toEqual({ name, extensions })
  })

  it('renders an element to the chosen path in the kind its name asks for', async () => {
    const { ports, saver: s } = saver('/home/u/qr.jpg')
    await s.saveImage({} as HTMLElement, 'Morvane.jpg')
    expect(ports.save).toHaveBeenCalledWith({
      defaultPath: 'Morvane.jpg',
      filters: [{ name: 'image', extensions: ['jpg', 'jpeg'] }],
    })
    expect(ports.render).toHaveBeenCalledWith({}, 'image/jpeg')
    expect(ports.writeFile).toHaveBeenCalledWith('/home/u/qr.jpg', new Uint8Array([1]))
  })

  it('downloads a picture checked against the SHA-256 its address carries', async () => {
    const { ports, saver: s } = saver('/home/u/qr.png')
    await s.downloadImage('https://x/files/qr.png?sha256=abc')
    expect(ports.fetchImage).toHaveBeenCalledWith('https://x/files/qr.png?sha256=abc', 'abc')
    expect(ports.writeFile).toHaveBeenCalledWith('/home/u/qr.png', new Uint8Array([2]))
  })

  it.each([
    { name: 'a cancelled dialog', path: undefined, file: 'a.png', code: ApiErrorCode.CANCELED },
    { name: 'a name that is no picture', path: '/x', file: 'a.gif', code: ApiErrorCode.FAILED },
  ])('writes nothing after $name', async ({ path, file, code }) => {
    const { ports, saver: s } = saver(path)
    await expect(s.saveImage({} as HTMLElement, file)).rejects.toMatchObject({ code })
    expect(ports.writeFile).not.toHaveBeenCalled()
  })
})
