// The user's corner of the built application against the fake service: the Mine tab and its
// unread badge, messages, the invitation page with its QR code, link and poster, the invitation
// code, the wallet with a withdrawal that binds the address first, the paged balance and rebate
// logs, the Agent tab and the lottery's dialogs.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import jsQR from 'jsqr'
import { navigate } from '../harness.mjs'
import { screenshot, servicePageSuite } from '../service.mjs'

const WAIT = { timeout: 30_000 }
// Bob's plan has ended, and the shop's buy-VIP offer would pop up over the screens these tests use.
const bobWithPlan = () => ({ expire_time_v2: Date.now() + 30 * 86_400_000 })

const waitForPath = (page, wanted) => page.waitForFunction((p) => location.pathname === p, wanted, WAIT)
const toast = (page, text) => page.locator('.van-toast').getByText(text).waitFor(WAIT)
const rows = (page, selector) => page.locator(selector).count()
const waitForRows = (page, selector, n) =>
  page.waitForFunction(([s, count]) => document.querySelectorAll(s).length === count, [selector, n], WAIT)
const scrollToEnd = (page, selector) =>
  page.evaluate((s) => [...document.querySelectorAll(s)].at(-1).scrollIntoView(), selector)
const clipboard = (page) => page.evaluate(() => window.__MORVANE_FAKE__.clipboard)

/** A picture once page transitions and dialogs have settled. */
async function shot(page, name) {
  await page.waitForFunction(
    () => !document.querySelector('[class*="page-push-"], [class*="page-pop-"]'),
    undefined,
    WAIT,
  )
  await screenshot(page, name)
}

/** The QR code drawn on the page, decoded. */
async function decodeQr(page, selector) {
  const { width, height, data } = await page.$eval(selector, (canvas) => {
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height)
    return { width: image.width, height: image.height, data: [...image.data] }
  })
  return jsQR(Uint8ClampedArray.from(data), width, height)?.data
}

describe('rewards, wallet and messages', () => {
  const suite = servicePageSuite()
  const journal = (path) => suite.service.journal({ path })

  /** The client started on the main screen, signed in as the user when one is given. */
  async function started(userId, { world, user } = {}) {
    const { service } = suite
    if (world) await service.control('PATCH', '/world', world)
    if (user) await service.control('PATCH', `/users/${userId}`, user)
    const token = userId ? (await service.control('POST', '/tokens', { user_id: userId })).token : undefined
    const run = await suite.open({
      beforeLoad: (page) => token && page.addInitScript((t) => localStorage.setItem('data_center_token', t), token),
    })
    const { page } = run
    await page.locator('.common-white-dialog').getByText('I understand').click(WAIT)
    await waitForPath(page, '/main')
    await page.locator('.home-fragment').waitFor(WAIT)
    return page
  }

  async function mineTab(page) {
    await page.click('[data-tab="3"]')
    await page.locator('.mine-fragment').waitFor(WAIT)
  }

  it('shows the signed-in user on the Mine tab, and reading the messages clears the unread badge', async () => {
    const page = await started(1001)
    const tabBadge = page.locator('[data-tab="3"] .van-badge')
    await tabBadge.filter({ hasText: /^2$/ }).waitFor(WAIT)
    await mineTab(page)
    const iconBadge = page.locator('.mine-fragment__messages .van-badge')
    await iconBadge.filter({ hasText: /^2$/ }).waitFor(WAIT)
    assert.equal(await page.locator('.mine-fragment__title').innerText(), 'alice@example.com')
    await page.locator('.mine-fragment__account').click()
    await toast(page, 'Copied')
    assert.equal(await clipboard(page), 'alice')
    // Alice is billed by time: no traffic row.
    assert.equal(await page.locator('[data-entry="mine_traffic"]').count(), 0)
    // Each entry is named after what it opens: no two share a title.
    const titles = (await page.locator('.mine-fragment [data-entry]').allInnerTexts()).map((t) => t.trim())
    assert.equal(new Set(titles).size, titles.length, titles.join(' | '))
    await shot(page, 'mine')

    await page.locator('[data-action="messages"]').click()
    await waitForPath(page, '/message')
    await waitForRows(page, '.message-view__row', 3)
    const first = (await page.locator('.message-view__row').first().innerText()).split('\n')
    assert.equal(first[0], 'Message 1')
    assert.match(first[1], /^\d{4}-\d\d-\d\d \d\d:\d\d$/)
    await page.locator('.whole-list-page__end').getByText('No more').waitFor(WAIT)
    await shot(page, 'message')
    await page.locator('.common-nav__back').click()
    await waitForPath(page, '/main')
    await page.waitForFunction(
      () => !document.querySelector('[data-tab="3"] .van-badge__wrapper > .van-badge'),
      null,
      WAIT,
    )
    assert.equal(await iconBadge.count(), 0)
    assert.equal(await tabBadge.count(), 0)
  })

  it('wraps a long text without blanks inside its toast', async () => {
    const path = '/home/someone/.local/share/com.mrvn.clash/pictures/' + 'invitation-poster-'.repeat(4) + '1.jpg'
    await suite.service.control('POST', '/faults', { path: '/api/user/message/list', ret: 0, msg: path, times: 1 })
    const page = await started(1002, { user: bobWithPlan() })
    await navigate(page, '/message')
    await toast(page, path)
    await shot(page, 'toast-long-path')
  })

  it('toasts a failed message list and loads it on a tap; an empty list shows the placeholder', async () => {
    await suite.service.control('POST', '/faults', {
      path: '/api/user/message/list',
      ret: 0,
      msg: 'Mail is resting',
      times: 1,
    })
    const page = await started(1002, { user: bobWithPlan() })
    await navigate(page, '/message')
    await toast(page, 'Mail is resting')
    await page.locator('.whole-list__error').getByText('Failed to load, click to retry').click(WAIT)
    await page.locator('.common-empty').waitFor(WAIT)
  })

  it('offers sign-in on the Mine tab when nobody is signed in', async () => {
    const page = await started(undefined)
    await mineTab(page)
    await page.locator('[data-action="login"]').getByText('Sign in / Register').waitFor(WAIT)
    assert.equal(await page.locator('.mine-fragment__sign-out').count(), 0)
    await shot(page, 'mine-signed-out')
    await page.locator('[data-action="login"]').click()
    await waitForPath(page, '/login')
  })

  it('opens the signed-in web pages only at a web address', async () => {
    const page = await started(1001)
    await mineTab(page)
    const opened = () =>
      page.evaluate(() =>
        window.__MORVANE_FAKE__.calls.filter((c) => c.command === 'shell|open').map((c) => c.args.path),
      )
    await page.locator('[data-entry="mine_subscribe"]').click()
    await page.waitForFunction(() => window.__MORVANE_FAKE__.calls.some((c) => c.command === 'shell|open'), null, WAIT)
    const [url] = await opened()
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/.*code=/)
    assert.deepEqual(
      (await journal('/api/user/passport/quickLoginInfo')).map((e) => e.form),
      [{}],
    )

    await suite.service.control('POST', '/faults', {
      path: '/api/user/passport/quickLoginInfo',
      ret: 1,
      data: { url: 'file:///etc/passwd' },
    })
    await page.locator('[data-entry="mine_subscribe"]').click()
    await page.locator('.van-toast').waitFor(WAIT)
    assert.deepEqual(await opened(), [url])
  })

  it('binds an invitation code once', async () => {
    const page = await started(1002, { user: bobWithPlan() })
    await mineTab(page)
    // Bob's plan is billed by time and traffic: the traffic log is offered.
    await page.locator('[data-entry="mine_traffic"]').waitFor(WAIT)
    await page.locator('[data-entry="mine_bind"]').click()
    const dialog = page.locator('.bind-dialog')
    await dialog.waitFor(WAIT)
    assert.equal(await dialog.locator('.text-field-dialog__confirm').isDisabled(), true)
    await dialog.locator('input').fill('  ALICE1 ')
    await shot(page, 'bind-dialog')
    await dialog.locator('.text-field-dialog__confirm').click()
    await toast(page, 'Bound successfully')
    await dialog.waitFor({ state: 'detached', ...WAIT })
    assert.deepEqual(
      (await journal('/api/user/invite/bind')).map((e) => e.form),
      [{ invite_code: 'ALICE1' }],
    )
    await page.locator('[data-entry="mine_bind"]').click()
    await toast(page, 'Already bound')
    assert.equal(await dialog.count(), 0)
  })

  it('invites with the activity: its rules once, a QR code of the link, the share text and the poster', async () => {
    const page = await started(1001)
    await mineTab(page)
    await page.locator('[data-entry="mine_invite"]').click()
    await waitForPath(page, '/invite')
    const rules = page.locator('.invite-rule-dialog')
    await rules.waitFor(WAIT)
    assert.deepEqual(await rules.locator('tbody tr').allInnerTexts(), [`${await planName(102)}\t+7 days`])
    await shot(page, 'invite-activity-rules')
    // The rules belong to the page: leaving it (here the browser's back) takes them away.
    await page.goBack()
    await waitForPath(page, '/main')
    await rules.waitFor({ state: 'detached', ...WAIT })

    // They open by themselves only the first time.
    await page.locator('[data-entry="mine_invite"]').click()
    await waitForPath(page, '/invite')
    const config = await suite.service.control('GET', '/world')
    const link = `${config.apiConfig.invite_url}?code=ALICE1`
    await page.waitForFunction(() => document.querySelector('canvas.invite-view__qr')?.width > 0, null, WAIT)
    assert.equal(await rules.count(), 0)
    assert.equal(await decodeQr(page, 'canvas.invite-view__qr'), link)
    await shot(page, 'invite-activity')

    await page.locator('[data-action="share-link"]').click()
    await toast(page, 'Invitation link copied')
    assert.equal(
      await clipboard(page),
      `${link} ## Morvane Scan the code to download⭐⭐30 minutes⭐⭐. ` +
        'Register with my invitation code ALICE1 and get free VIP⭐⭐2 hours⭐⭐.',
    )

    await page.evaluate(() => {
      const fake = window.__MORVANE_FAKE__
      fake.writeFile('/home/user/.keep', '')
      fake.dialogAnswers.save = '/home/user/poster.jpg'
    })
    await page.locator('[data-action="share-qrcode"]').click()
    await page.waitForFunction(() => window.__MORVANE_FAKE__.readFile('/home/user/poster.jpg'), null, WAIT)
    const poster = await page.evaluate(() => window.__MORVANE_FAKE__.readFile('/home/user/poster.jpg'))
    assert.ok(poster.slice(0, 20).includes('JFIF'), 'a JPEG picture')
    await page.locator('.invite-poster').waitFor({ state: 'detached', ...WAIT })

    // Opened from the title bar, the rules go too when another page opens over this one.
    await page.locator('[data-action="rules"]').click()
    await rules.waitFor(WAIT)
    await navigate(page, '/wallet')
    await waitForPath(page, '/wallet')
    await rules.waitFor({ state: 'detached', ...WAIT })
  })

  async function planName(id) {
    const world = await suite.service.control('GET', '/world')
    return world.plans.find((plan) => plan.product_id === id).name
  }

  it('invites without an activity and lists the friends invited', async () => {
    const page = await started(1001, { world: { activities: { 7: { status: false } } } })
    await navigate(page, '/invite')
    await page.locator('.invite-view__num').getByText('1').waitFor(WAIT)
    await page.waitForFunction(() => document.querySelector('canvas.invite-view__qr')?.width > 0, null, WAIT)
    assert.match(await decodeQr(page, 'canvas.invite-view__qr'), /\/pages\/invite\?code=ALICE1$/)
    assert.equal(await page.locator('.invite-rule-dialog').count(), 0)
    await shot(page, 'invite')
    // Everything fits the window: nothing to scroll.
    const invitePage = page.locator('.page-stack__page.invite-view')
    assert.equal(await invitePage.evaluate((element) => element.scrollHeight - element.clientHeight), 0)
    await page.locator('.common-nav__right [data-action="detail"]').click()
    await waitForPath(page, '/inviteDetail')
    await waitForRows(page, '.invite-detail-view__row', 1)
    assert.match(await page.locator('.invite-detail-view__row').innerText(), /^ID: carol\s+\d{4}-\d\d-\d\d$/)
    assert.deepEqual(
      (await journal('/api/user/invite/list')).map((e) => [e.form.page, e.form.num]),
      [['1', '20']],
    )
    await shot(page, 'invite-detail')
  })

  it('withdraws after binding the address, then shows the order; a bound address stays locked', async () => {
    const page = await started(1001)
    await mineTab(page)
    await page.locator('[data-entry="mine_wallet"]').click()
    await waitForPath(page, '/wallet')
    await page.locator('.wallet-view__balance').getByText('50.00').waitFor(WAIT)
    await shot(page, 'wallet')

    await page.locator('.wallet-view__withdraw').click()
    await waitForPath(page, '/withdraw')
    await page.locator('.withdraw-view__tip').getByText('Minimum withdrawal 10').waitFor(WAIT)
    const amount = page.locator('.withdraw-view__amount')
    const hint = page.locator('.withdraw-view__hint')
    // Digits after a "." are dropped where the user sees it, and typing over the text starts over.
    await amount.pressSequentially('1.00')
    assert.equal(await amount.inputValue(), '1.')
    await hint.getByText('Whole amounts only').waitFor(WAIT)
    await shot(page, 'withdraw-amount-whole')
    await amount.press('Control+A')
    await amount.pressSequentially('150')
    assert.equal(await amount.inputValue(), '150')
    assert.equal(await hint.count(), 0)
    await amount.press('Backspace')
    await amount.press('Backspace')
    await amount.pressSequentially('2.5')
    assert.equal(await amount.inputValue(), '12.')
    await page.locator('.withdraw-view__submit').click()
    assert.equal(await amount.inputValue(), '12')
    await toast(page, 'Please enter your USDT (TRC20) address')
    await page.locator('.withdraw-view__address').fill('TQ1wallet')
    await shot(page, 'withdraw')
    await page.locator('.withdraw-view__submit').click()
    const confirm = page.locator('.common-white-dialog')
    await confirm.getByText('TQ1wallet').waitFor(WAIT)
    await confirm.locator('.common-white-dialog__confirm').click()
    await toast(page, 'Withdrawal submitted')
    await waitForPath(page, '/withdrawOrder')
    await waitForRows(page, '.withdraw-order-view__row', 1)
    const order = await page.locator('.withdraw-order-view__row').innerText()
    assert.match(order, /^\$12\.00\s+Processing/)
    await shot(page, 'withdraw-order')
    assert.deepEqual(
      (await journal('/api/user/account/bindWallet')).map((e) => e.form),
      [{ wallet_address: 'TQ1wallet' }],
    )
    assert.deepEqual(
      (await journal('/api/user/account/withdraw')).map((e) => e.form),
      [{ amount: '12' }],
    )

    // Back on the wallet, the balance is loaded again.
    await page.locator('.common-nav__back').click()
    await waitForPath(page, '/wallet')
    await page.locator('.wallet-view__balance').getByText('38.00').waitFor(WAIT)
    await page.locator('.wallet-view__withdraw').click()
    await waitForPath(page, '/withdraw')
    const address = page.locator('.withdraw-view__address')
    await page.waitForFunction(() => document.querySelector('.withdraw-view__address')?.readOnly, null, WAIT)
    assert.equal(await address.inputValue(), 'TQ1wallet')
    await amount.fill('')
    await amount.pressSequentially('-5')
    assert.equal(await amount.inputValue(), '5')
    await page.locator('.withdraw-view__submit').click()
    await toast(page, 'The minimum withdrawal is 10')
    await amount.fill('10')
    await page.locator('.withdraw-view__submit').click()
    await confirm.locator('.common-white-dialog__confirm').click()
    await toast(page, 'Withdrawal submitted')
    await waitForPath(page, '/withdrawOrder')
    await waitForRows(page, '.withdraw-order-view__row', 2)
    assert.equal((await journal('/api/user/account/bindWallet')).length, 1)
  })

  it('leaves the page when the address cannot be bound, and withdraws nothing', async () => {
    await suite.service.control('POST', '/faults', { path: '/api/user/account/bindWallet', ret: 0, msg: 'Bad address' })
    const page = await started(1001)
    await navigate(page, '/wallet')
    await page.locator('.wallet-view__withdraw').click()
    await waitForPath(page, '/withdraw')
    await page.locator('.withdraw-view__amount').fill('20')
    await page.locator('.withdraw-view__address').fill('nope')
    await page.locator('.withdraw-view__submit').click()
    await page.locator('.common-white-dialog__confirm').click()
    const wrong = page.locator('.common-white-dialog').filter({ hasText: 'Failed to bind the wallet address' })
    await wrong.waitFor(WAIT)
    assert.equal(await wrong.locator('.common-white-dialog__cancel').count(), 0)
    await wrong.locator('.common-white-dialog__confirm').click()
    await waitForPath(page, '/wallet')
    assert.equal((await journal('/api/user/account/withdraw')).length, 0)
  })

  it('pages the balance log by last id with signed amounts', async () => {
    const page = await started(1001)
    await navigate(page, '/wallet')
    await page.locator('.common-nav__right [data-action="detail"]').click()
    await waitForPath(page, '/balanceDetail')
    await waitForRows(page, '.balance-detail-view__row', 20)
    const amounts = await page.locator('.balance-detail-view__amount').allInnerTexts()
    assert.deepEqual(amounts.slice(0, 2), ['-2.00', '+1.50'])
    assert.match(
      await page.locator('.balance-detail-view__row time').first().innerText(),
      /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/,
    )
    await shot(page, 'balance-detail')
    await scrollToEnd(page, '.balance-detail-view__row')
    await waitForRows(page, '.balance-detail-view__row', 25)
    await page.locator('.van-list__finished-text').getByText('No more').waitFor(WAIT)
    await scrollToEnd(page, '.van-list__finished-text')
    // At the end of the list the title bar with the back arrow is still at the top.
    await shot(page, 'balance-detail-end')
    const back = await page.locator('.balance-detail-view .common-nav__back').boundingBox()
    assert.equal(
      await page.evaluate(([x, y]) => Boolean(document.elementFromPoint(x, y)?.closest('.common-nav__back')), [
        back.x + back.width / 2,
        back.y + back.height / 2,
      ]),
      true,
    )
    assert.deepEqual(
      (await journal('/api/user/account/logs')).map((e) => [e.form.num, e.form.last_id]),
      [
        ['20', undefined],
        ['20', '6'],
      ],
    )
  })

  it('shows the agent rates and pages the rebates', async () => {
    const page = await started(1001)
    await page.click('[data-tab="2"]')
    await page.locator('.agent-fragment').waitFor(WAIT)
    await page
      .locator('.agent-fragment__desc')
      .getByText('Invite friends and earn a share of what they pay.')
      .waitFor(WAIT)
    await page.locator('.agent-fragment__value').first().getByText('20%').waitFor(WAIT)
    assert.deepEqual(await page.locator('.agent-fragment__value').allInnerTexts(), ['20%', '10%'])
    assert.equal(await page.locator('.agent-fragment [data-action="invite"]').count(), 1)
    await shot(page, 'agent')

    await page.locator('[data-action="rebates"]').click()
    await waitForPath(page, '/rebateDetail')
    await waitForRows(page, '.rebate-detail-view__row', 20)
    const first = await page.locator('.rebate-detail-view__row').first().innerText()
    assert.match(first, /ID: friend0/)
    assert.match(first, /Paid \$10\.00/)
    assert.match(first, /Rebate \$1\.00/)
    assert.match(first, /Ratio 10%/)
    await shot(page, 'rebate-detail')
    await scrollToEnd(page, '.rebate-detail-view__row')
    await waitForRows(page, '.rebate-detail-view__row', 25)
    await page.locator('.van-list__finished-text').getByText('No more').waitFor(WAIT)
    assert.equal(await rows(page, '.rebate-detail-view__row'), 25)
  })

  it('shows a user without rates the single layout and the service button', async () => {
    const page = await started(1002, { user: { ...bobWithPlan(), first_rebate_ratio: 0 } })
    await page.click('[data-tab="2"]')
    await page.locator('.agent-fragment__value').getByText('None').waitFor(WAIT)
    await page.locator('[data-action="service"]').getByText('Customer service').waitFor(WAIT)
  })

  it('draws the lottery: the prize and an account reload, then already drawn; closed shows its dialog', async () => {
    const page = await started(1001)
    const button = page.locator('.lottery-button')
    await button.waitFor(WAIT)
    const accountLoads = (await journal('/api/user/info')).length
    await button.click()
    const success = page.locator('.lottery-success-dialog')
    await success.locator('.lottery-success-dialog__prize').getByText('1 day VIP').waitFor(WAIT)
    await success.getByText('One draw per account.').waitFor(WAIT)
    await shot(page, 'lottery-success')
    await success.locator('.lottery-dialog__confirm').click()
    for (const end = Date.now() + WAIT.timeout; (await journal('/api/user/info')).length === accountLoads;) {
      assert.ok(Date.now() < end, 'the account was not loaded again')
      await new Promise((r) => setTimeout(r, 100))
    }

    await button.click()
    const completed = page.locator('.lottery-completed-dialog')
    await completed.getByText('You have already taken part in this draw.').waitFor(WAIT)
    await shot(page, 'lottery-completed')
    await completed.locator('.lottery-dialog__confirm').click()

    await suite.service.control('POST', '/faults', {
      path: '/api/hall/activity/lottery/start',
      ret: 108,
      msg: 'closed',
    })
    await button.click()
    const notDuring = page.locator('.lottery-not-during-dialog')
    await notDuring.getByText('The draw is not open at this time.').waitFor(WAIT)
    assert.equal(await page.locator('.van-toast').filter({ hasText: 'closed' }).count(), 0)
    await shot(page, 'lottery-not-during')
  })
})
