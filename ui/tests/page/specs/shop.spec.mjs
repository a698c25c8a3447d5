// The shop of the built application against the fake service: a plan bought with a coupon and paid
// in the browser, a QR payment left unpaid and cancelled in the order list, the service's QR
// picture saved, a card code redeemed, and the daily buy-VIP offer.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import jsQR from 'jsqr'
import { navigate } from '../harness.mjs'
import { servicePageSuite } from '../service.mjs'
import { settledScreenshot as shot, shellCalls, toast, WAIT, waitForPath } from '../steps.mjs'

/** The user picks `path` in the save dialog (its folder exists). */
const answerSave = (page, path) =>
  page.evaluate((p) => {
    const fake = window.__MORVANE_FAKE__
    fake.writeFile(p.replace(/[^/]+$/, '.keep'), '')
    fake.dialogAnswers.save = p
  }, path)

/** The QR code drawn on the page, decoded. */
async function decodeQr(page) {
  const { width, height, data } = await page.$eval('canvas.pay-qr-code-view__code', (canvas) => {
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height)
    return { width: image.width, height: image.height, data: [...image.data] }
  })
  return jsQR(Uint8ClampedArray.from(data), width, height)?.data
}

describe('the shop', () => {
  const suite = servicePageSuite()

  /** The client started signed in as the user, on the main screen. */
  async function started(userId, fields = {}) {
    const { service } = suite
    await service.control('PATCH', `/users/${userId}`, fields)
    const { token } = await service.control('POST', '/tokens', { user_id: userId })
    const run = await suite.open({
      beforeLoad: (page) => page.addInitScript((t) => localStorage.setItem('data_center_token', t), token),
    })
    await run.page.locator('.common-white-dialog').getByText('I understand').click(WAIT)
    await waitForPath(run.page, '/main')
    await run.page.locator('.home-fragment').waitFor(WAIT)
    return run.page
  }

  /** The user opens the shop from the VIP tab and chooses a plan of the time list. */
  async function choosePlan(page, productId) {
    await page.click('.main-view__item[data-tab="1"]')
    await waitForPath(page, '/shop')
    await page.locator(`[data-list=time] .shop-fragment__plan[data-product="${productId}"]`).click(WAIT)
    await page.locator('.pay-sheet').waitFor(WAIT)
  }

  /** The expiry as the Home tab's plan box writes it, in the page's time zone. */
  const homeExpiry = (page, ms) =>
    page.evaluate((t) => {
      const d = new Date(t)
      const two = (n) => String(n).padStart(2, '0')
      return `Expires ${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`
    }, ms)

  it('buys a plan with a coupon, pays in the browser and shows the new expiry on Home', async () => {
    const { service } = suite
    const page = await started(1001, { balance: 2 })
    const before = (await service.control('GET', '/users/1001')).expire_time_v2
    await page
      .locator('.plan-box__line')
      .getByText(await homeExpiry(page, before))
      .waitFor(WAIT)

    await choosePlan(page, 101)
    assert.deepEqual(await page.locator('[data-list=time] .shop-fragment__name').allTextContents(), [
      'VIP Month',
      'VIP Quarter',
      'Trial Day',
      'Combo Month',
    ])
    assert.equal(await page.locator('[data-product="101"] .shop-fragment__gift').textContent(), '+3 days')
    await page.fill('.pay-sheet__code', ' SAVE5 ')
    await page.click('.pay-sheet__verify')
    await page.locator('[data-line=discount]').getByText('$5').waitFor(WAIT)
    assert.match(await page.locator('[data-line=balance]').textContent(), /\$2$/)
    assert.equal(await page.locator('b[data-line=total]').textContent(), '$2.9')
    await shot(page, 'shop-pay-sheet')

    await page.click('.pay-sheet__pay')
    const methods = page.locator('.pay-method-sheet')
    await methods.waitFor(WAIT)
    assert.deepEqual(
      await methods.locator('.pay-method-sheet__row').evaluateAll((rows) => rows.map((r) => r.dataset.payType)),
      ['alipay', 'wechat', 'usdt', 'union_pay'],
    )
    await shot(page, 'shop-pay-methods')
    const submitted = await service.journal({ path: '/api/trans/shop/submitOrder' })
    assert.deepEqual(
      submitted.map((e) => [e.form.product_id, e.form.coupon_code]),
      [['101', 'SAVE5']],
    )
    // The submitted order reloads the list behind the sheet.
    assert.ok((await service.journal({ path: '/api/trans/shop/plansV2' })).length >= 2)

    await methods.locator('[data-pay-type=alipay]').click()
    const finish = page.locator('.common-white-dialog')
    await finish.getByText('Please complete the payment in the page that opened.').waitFor(WAIT)
    const opened = await shellCalls(page, 'shell|open')
    assert.equal(opened.length, 1)
    assert.match(opened[0].path, /\/pages\/pay\?session=\d+-alipay$/)
    await shot(page, 'shop-browser-finish')

    // The payment is made on the service's page.
    await service.control('POST', '/invoices/pay', {})
    await finish.locator('.common-white-dialog__confirm').click()
    await waitForPath(page, '/main')
    const after = (await service.control('GET', '/users/1001')).expire_time_v2
    assert.ok(after > before)
    await page
      .locator('.plan-box__line')
      .getByText(await homeExpiry(page, after))
      .waitFor(WAIT)
    await shot(page, 'shop-home-after-payment')
    assert.deepEqual(suite.run.errors, [])
  })

  it('pays with a typed coupon nobody verified: checked first, shown while it runs, then sent', async () => {
    const { service } = suite
    const page = await started(1001, { balance: 0 })
    await choosePlan(page, 102)
    // The coupon check waits for the test's word, so the sheet is seen while it runs.
    await page.evaluate(() => {
      const fake = window.__MORVANE_FAKE__
      const carry = fake.httpHandler
      const held = new Promise((resolve) => (window.__releaseCouponCheck = resolve))
      fake.httpHandler = async (request) => {
        if (request.url.endsWith('/api/trans/shop/verifyCoupon')) await held
        return carry(request)
      }
    })
    await page.fill('.pay-sheet__code', ' HALF ')
    await page.click('.pay-sheet__pay')
    await page.locator('.pay-sheet__verify--checking .van-loading').waitFor(WAIT)
    await page.locator('.pay-sheet__pay--waiting .van-loading').waitFor(WAIT)
    await shot(page, 'shop-pay-sheet-checking')
    assert.deepEqual(await service.journal({ path: '/api/trans/shop/submitOrder' }), [])

    await page.evaluate(() => window.__releaseCouponCheck())
    const methods = page.locator('.pay-method-sheet')
    await methods.waitFor(WAIT)
    // Half of 25.5: the amount asked is the discounted one.
    assert.equal(await methods.locator('b[data-line=total]').textContent(), '$12.75')
    await shot(page, 'shop-pay-methods-discounted')
    const checked = await service.journal({ path: '/api/trans/shop/verifyCoupon' })
    assert.deepEqual(
      checked.map((e) => e.form.coupon_code),
      ['HALF'],
    )
    const submitted = await service.journal({ path: '/api/trans/shop/submitOrder' })
    assert.deepEqual(
      submitted.map((e) => [e.form.product_id, e.form.coupon_code]),
      [['102', 'HALF']],
    )
    assert.ok(checked[0].seq < submitted[0].seq, 'checked before the order')
  })

  it('shows a QR payment that decodes to its session, then cancels the unpaid order', async () => {
    const page = await started(1001, { balance: 0 })
    await choosePlan(page, 102)
    await page.click('.pay-sheet__pay')
    await page.locator('.pay-method-sheet [data-pay-type=wechat]').click(WAIT)
    await waitForPath(page, '/payQRCode')
    await page.locator('.pay-qr-code-view__save').waitFor(WAIT)
    const session = new URL(page.url()).searchParams.get('session')
    assert.match(session, /\/pages\/pay\?session=\d+-wechat$/)
    assert.equal(await decodeQr(page), session)
    assert.equal(await page.locator('.pay-qr-code-view__tip').innerText(), 'Please scan with WeChat to pay')
    await shot(page, 'shop-qr-code')

    await answerSave(page, '/home/user/qr.jpg')
    await page.click('.pay-qr-code-view__save button')
    await toast(page, 'Saved successfully')
    const saved = await page.evaluate(() => window.__MORVANE_FAKE__.readFile('/home/user/qr.jpg')?.length ?? 0)
    assert.ok(saved > 1000, `a saved picture of ${saved} bytes`)

    // Leaving asks whether it was paid; "not yet" goes back.
    await page.click('.pay-qr-code-view .common-nav__back')
    const finish = page.locator('.common-white-dialog')
    await finish.getByText('Has the payment been completed?').waitFor(WAIT)
    await shot(page, 'shop-qr-finish')
    await finish.locator('.common-white-dialog__cancel').click()
    await waitForPath(page, '/shop')

    await page.click('.shop-view__orders')
    await waitForPath(page, '/order')
    const row = page.locator('[data-list=payment] .order-view__row').first()
    await row.locator('.order-view__status').getByText('Unpaid').waitFor(WAIT)
    assert.equal(await row.locator('.order-view__name').textContent(), 'VIP Quarter')
    await shot(page, 'shop-orders')
    await row.click()
    const detail = page.locator('.order-detail-dialog')
    await detail.waitFor(WAIT)
    await shot(page, 'shop-order-detail')
    await detail.locator('.order-detail-dialog__copy').click()
    await toast(page, 'Copied')
    assert.match(await page.evaluate(() => window.__MORVANE_FAKE__.clipboard), /^T\d+/)
    await detail.locator('.app-dialog__button').click()

    await row.locator('.order-view__cancel').click()
    await row.locator('.order-view__status').getByText('Canceled').waitFor(WAIT)
    assert.equal(await row.locator('.order-view__cancel').count(), 0)
    assert.equal((await suite.service.journal({ path: '/api/trans/shop/cancelOrder' })).length, 1)
  })

  it('shows only the shops the configuration offers, and a failed list asks to retry', async () => {
    const { service } = suite
    await service.control('PATCH', '/world', { apiConfig: { traffic_shop: false } })
    await service.control('POST', '/faults', { path: '/api/trans/shop/plansV2', status: 500, times: 1 })
    const page = await started(1001)
    await navigate(page, '/shop')
    await waitForPath(page, '/shop')
    assert.equal(await page.locator('.shop-view__tab').count(), 0)
    const retry = page.locator('[data-list=time] .whole-list__error')
    await retry.waitFor(WAIT)
    await shot(page, 'shop-load-error')
    await retry.click()
    await page.locator('[data-list=time] .shop-fragment__plan').first().waitFor(WAIT)
    assert.equal(await page.locator('[data-list=traffic]').count(), 0)
  })

  it("shows the service's QR picture without a logo and saves it by download", async () => {
    const page = await started(1001, { balance: 0 })
    await choosePlan(page, 101)
    await page.click('.pay-sheet__pay')
    await page.locator('.pay-method-sheet [data-pay-type=usdt]').click(WAIT)
    await waitForPath(page, '/payQRCode')
    await page.locator('.pay-qr-code-view__save').waitFor(WAIT)
    assert.equal(await page.locator('canvas.pay-qr-code-view__code').count(), 0)
    assert.match(await page.locator('img.pay-qr-code-view__code').getAttribute('src'), /pay-qr\.png\?sha256=/)
    await shot(page, 'shop-qr-picture')

    await answerSave(page, '/home/user/pay.png')
    await page.click('.pay-qr-code-view__save button')
    await toast(page, 'Saved successfully')
    const saved = await page.evaluate(() => window.__MORVANE_FAKE__.readFile('/home/user/pay.png')?.slice(1, 4))
    assert.equal(saved, 'PNG')
  })

  it('redeems a card code and lists the exchange', async () => {
    const page = await started(1001)
    await navigate(page, '/order')
    await waitForPath(page, '/order')
    await page.click('.order-view__tab[data-tab=card]')
    await page.click('.order-view__exchange', WAIT)
    const dialog = page.locator('.exchange-dialog')
    await dialog.waitFor(WAIT)
    assert.equal(await dialog.locator('.text-field-dialog__confirm').isDisabled(), true)
    await dialog.locator('.text-field-dialog__field').fill('  CARD-0001 ')
    await shot(page, 'shop-exchange-dialog')
    await dialog.locator('.text-field-dialog__confirm').click()
    await toast(page, 'Redeemed successfully')
    await dialog.waitFor({ state: 'hidden', ...WAIT })
    const journal = await suite.service.journal({ path: '/api/trans/shop/card/exchange' })
    assert.deepEqual(
      journal.map((e) => e.form.card_no),
      ['CARD-0001'],
    )
    const row = page.locator('[data-list=card] .order-view__row').first()
    await row.locator('.order-view__status').getByText('Activated').waitFor(WAIT)
    assert.equal(await row.locator('.order-view__name').textContent(), 'VIP Month')
    await shot(page, 'shop-card-keys')
  })

  it('offers the buy-VIP activity once a day to an expired account, and leads to the shop', async () => {
    const page = await started(1002)
    const dialog = page.locator('.buy-vip-dialog')
    await dialog.waitFor(WAIT)
    // The activity's target that is no longer on sale is left out.
    assert.deepEqual(await dialog.locator('.buy-vip-dialog__entry').allInnerTexts(), [
      'Buy VIP Month\nand get +3 days free',
    ])
    await shot(page, 'shop-buy-vip-dialog')
    await dialog.locator('.app-dialog__button').click()
    await waitForPath(page, '/shop')
    await page.locator('[data-list=time] .shop-fragment__plan').first().waitFor(WAIT)
    await shot(page, 'shop-view')
    await page.click('.shop-view .common-nav__back')
    await waitForPath(page, '/main')
    await page.waitForTimeout(500)
    assert.equal(await dialog.count(), 0)
  })
})
