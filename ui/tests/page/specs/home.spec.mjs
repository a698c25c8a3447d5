// The main screen of the built application against the fake service: the Home tab's switch, route
// and mode, the tab bar and its badge, the notice strip, the daily notice pop-up and the notice page.
import { before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { screenshot, servicePageSuite } from '../service.mjs'

const WAIT = { timeout: 30_000 }
const DAY = 86_400_000

/** Polls until the count reaches at least `wanted`. */
async function waitForCount(count, wanted) {
  for (const end = Date.now() + WAIT.timeout; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
    if ((await count()) >= wanted) return
  }
  assert.fail(`the count did not reach ${wanted}`)
}
const waitForPath = (page, wanted) => page.waitForFunction((p) => location.pathname === p, wanted, WAIT)
const nativeNames = (page) => page.evaluate(() => window.__MORVANE_FAKE__.nativeCalls.map((c) => c.name))
const shellCalls = (page, command) =>
  page.evaluate((name) => window.__MORVANE_FAKE__.calls.filter((c) => c.command === name).map((c) => c.args), command)
/** The user leaves the window and comes back. */
const refocusWindow = (page) =>
  page.evaluate(() => {
    window.__MORVANE_FAKE__.emit('window://blur', null)
    window.__MORVANE_FAKE__.emit('window://focus', null)
  })

/** A picture once page transitions and pop-ups have settled. */
async function shot(page, name) {
  await page.waitForFunction(
    () => !document.querySelector('[class*="page-push-"], [class*="page-pop-"], [class*="van-popup-slide-bottom-"]'),
    undefined,
    WAIT,
  )
  await screenshot(page, name)
}

// The core's start and stop as the native side answers them while no core runs here.
function coreNatives(fake) {
  fake.addNative('native::clash::config::isConfigValid', () => true)
  fake.addNative('native::clash::core::start', () => undefined)
  fake.addNative('native::clash::core::stop', () => undefined)
}

const notice = (title, extra = {}) => ({
  title,
  content: `<p>${title} text</p>`,
  notify_time: Date.UTC(2026, 0, 1),
  popup: false,
  ...extra,
})

describe('the main screen', () => {
  const suite = servicePageSuite()
  let service
  before(() => (service = suite.service))

  /**
   * The client started through its splash checks to the main screen; `signedIn` starts it with a
   * token of alice's. The daily notice pop-up, when one comes, is left to the caller.
   */
  async function started({ signedIn = true, world, beforeLoad } = {}) {
    if (world) await service.control('PATCH', '/world', world)
    const token = signedIn ? (await service.control('POST', '/tokens', { user_id: 1001 })).token : undefined
    const run = await suite.open({
      setup: coreNatives,
      beforeLoad: async (page) => {
        if (token) await page.addInitScript((t) => localStorage.setItem('data_center_token', t), token)
        await beforeLoad?.(page)
      },
    })
    const { page } = run
    await page.locator('.common-white-dialog').getByText('I understand').click(WAIT)
    await waitForPath(page, '/main')
    await page.locator('.home-fragment').waitFor(WAIT)
    return run
  }

  const noPopups = { notices: [notice('Quiet')] }
  const switchText = (page) => page.locator('.home-fragment__switch-text').textContent()

  it('connects and disconnects from the switch, with the overlay and the started report', async () => {
    const { page } = await started({ world: noPopups })
    await page.locator('.plan-box__line').filter({ hasText: 'Expires' }).waitFor(WAIT)
    assert.equal(await switchText(page), 'Connect')
    await shot(page, 'home-signed-in')
    await page.click('[data-action=connect]')
    await page.locator('.home-fragment__switch-text', { hasText: 'Disconnect' }).waitFor(WAIT)
    const afterStart = await nativeNames(page)
    assert.ok(
      afterStart.indexOf('native::clash::config::isConfigValid') < afterStart.indexOf('native::clash::core::start'),
    )
    await page.waitForFunction(
      () =>
        window.__MORVANE_FAKE__.nativeCalls.some(
          (c) => c.name === 'native::event::clash::startedChanged' && c.param === true,
        ),
      undefined,
      WAIT,
    )
    await shot(page, 'home-connected')
    await page.click('[data-action=connect]')
    await page.locator('.home-fragment__switch-text', { hasText: /^Connect$/ }).waitFor(WAIT)
    assert.ok((await nativeNames(page)).includes('native::clash::core::stop'))
    assert.deepEqual(suite.run.errors, [])
  })

  it('signed out, the switch and the mode row open the sign-in page and nothing starts', async () => {
    const { page } = await started({ signedIn: false, world: noPopups })
    assert.equal(await page.locator('.plan-box__login').textContent(), 'Sign in')
    await page.click('[data-action=connect]')
    await waitForPath(page, '/login')
    await page.click('.login-view .common-nav__back')
    await waitForPath(page, '/main')
    await page.click('[data-row=mode]')
    await waitForPath(page, '/login')
    const names = await nativeNames(page)
    assert.ok(!names.includes('native::clash::core::start'))
  })

  it('asks before it changes the route; the current route only closes the dialog', async () => {
    const { page } = await started({ world: noPopups })
    const row = page.locator('[data-row=route] .home-fragment__row-value')
    assert.equal(await row.textContent(), 'Outbound')
    await page.click('[data-row=route]')
    const dialog = page.locator('.route-dialog')
    await dialog.waitFor(WAIT)
    assert.deepEqual(await dialog.locator('.choice-dialog__name').allTextContents(), ['Outbound', 'Inbound'])
    assert.deepEqual(await dialog.locator('.choice-dialog__intro').allTextContents(), [
      'Reach sites abroad',
      'Reach sites at home from abroad',
    ])
    assert.equal(await dialog.locator('.choice-dialog__item--current .choice-dialog__name').textContent(), 'Outbound')
    await shot(page, 'home-route-dialog')
    await dialog.locator('[data-choice="0"]').click()
    await dialog.waitFor({ state: 'hidden', ...WAIT })
    assert.equal(await page.locator('.common-white-dialog').count(), 0)

    await page.click('[data-row=route]')
    await dialog.locator('[data-choice="1"]').click()
    const confirm = page.locator('.common-white-dialog')
    await confirm.waitFor(WAIT)
    assert.equal(await confirm.locator('b').textContent(), 'Inbound')
    assert.match(
      await confirm.locator('.common-white-dialog__content').textContent(),
      /^Switch the route to Inbound to reach sites at home from abroad\?/,
    )
    assert.equal(await confirm.locator('small').textContent(), 'The connection will be restarted.')
    await shot(page, 'home-route-confirm')
    await confirm.locator('.common-white-dialog__cancel').click()
    assert.equal(await row.textContent(), 'Outbound')

    await page.click('[data-row=route]')
    await dialog.locator('[data-choice="1"]').click()
    await confirm.locator('.common-white-dialog__confirm').click()
    await page.locator('[data-row=route] .home-fragment__row-value', { hasText: 'Inbound' }).waitFor(WAIT)
    await page.waitForFunction(
      () =>
        window.__MORVANE_FAKE__.nativeCalls.some(
          (c) => c.name === 'native::clash::config::updateConfig' && JSON.parse(c.param).route === 1,
        ),
      undefined,
      WAIT,
    )
    const lists = await service.journal({ path: '/api/hall/servers' })
    assert.equal(lists.at(-1).form.route, '1')
  })

  it('hides the route row when the service offers one route', async () => {
    const { page } = await started({ world: { ...noPopups, apiConfig: { available_routes: [0] } } })
    await page.locator('[data-row=mode]').waitFor(WAIT)
    assert.equal(await page.locator('[data-row=route]').count(), 0)
  })

  it('changes the proxy mode through its dialog, the current mode checked', async () => {
    const { page } = await started({ world: noPopups })
    const row = page.locator('[data-row=mode] .home-fragment__row-value')
    assert.equal((await row.textContent()).trim(), 'Global')
    await page.click('[data-row=mode]')
    const dialog = page.locator('.proxy-mode-dialog')
    await dialog.waitFor(WAIT)
    assert.deepEqual(await dialog.locator('.choice-dialog__name').allTextContents(), ['Smart', 'Global'])
    assert.equal(await dialog.locator('.choice-dialog__item--current .choice-dialog__name').textContent(), 'Global')
    await shot(page, 'home-mode-dialog')
    await dialog.locator('[data-choice=rule]').click()
    await page.locator('[data-row=mode] .home-fragment__row-value', { hasText: 'Smart' }).waitFor(WAIT)
    await page.waitForFunction(
      () =>
        window.__MORVANE_FAKE__.nativeCalls.some(
          (c) => c.name === 'native::event::clash::modeChanged' && c.param === 'rule',
        ),
      undefined,
      WAIT,
    )
  })

  it('keeps a long server name on one line inside the card, cut with an ellipsis', async () => {
    const world = await service.control('GET', '/world')
    const long = `HK ${'Socks '.repeat(60)}01`
    const list = { ...world.servers[0], nodes: world.servers[0].nodes.map((n, i) => (i === 0 ? { ...n, name: long } : n)) }
    const { page } = await started({ world: { ...noPopups, servers: { 0: list } } })
    await page.click('[data-row=server]')
    await page.locator(`.node-row[data-node="${long}"]`).click(WAIT)
    await waitForPath(page, '/main')
    const name = page.locator('[data-row=server] .home-fragment__row-name')
    await name.filter({ hasText: long }).waitFor(WAIT)
    const [card, row, shown] = await Promise.all(
      ['.home-fragment__rows', '[data-row=server]', '[data-row=server] .home-fragment__row-name'].map((s) =>
        page.locator(s).evaluate((e) => {
          const r = e.getBoundingClientRect()
          return { right: r.right, height: r.height, cut: e.scrollWidth > e.clientWidth }
        }),
      ),
    )
    // Within the card, give or take the rounding of its fractional widths.
    assert.ok(shown.right <= card.right + 0.5, `the name ends at ${shown.right}, the card at ${card.right}`)
    assert.ok(shown.height < row.height, 'the name stays on one line')
    assert.ok(shown.cut, 'the name is cut')
    assert.equal(await name.evaluate((e) => getComputedStyle(e).textOverflow), 'ellipsis')
    await shot(page, 'home-long-server-name')
  })

  it('counts unread messages on the Mine tab: no badge at 0, 99, then 99+ at 100', async () => {
    const messages = (count) =>
      Array.from({ length: count }, (_, i) => ({ title: `M${i}`, content: 'x', create_time: 1, read: false }))
    await service.control('PATCH', '/users/1001', { messages: messages(0) })
    const { page } = await started({ world: noPopups })
    const badge = page.locator('[data-tab="3"] .van-badge')
    await page.waitForFunction(
      () =>
        window.__MORVANE_FAKE__.calls.some(
          (c) => c.command === 'http|fetch' && c.args.url.endsWith('/api/user/message/unread'),
        ),
      undefined,
      WAIT,
    )
    assert.equal(await badge.count(), 0)
    await service.control('PATCH', '/users/1001', { messages: messages(99) })
    await refocusWindow(page)
    await badge.filter({ hasText: /^99$/ }).waitFor(WAIT)
    await service.control('PATCH', '/users/1001', { messages: messages(100) })
    await refocusWindow(page)
    await badge.filter({ hasText: '99+' }).waitFor(WAIT)
    await shot(page, 'home-badge')
  })

  it('Agent waits for a sign-in, and a cancelled one keeps the Home tab', async () => {
    const { page } = await started({ signedIn: false, world: noPopups })
    await page.click('[data-tab="2"]')
    await waitForPath(page, '/login')
    await page.click('.login-view .common-nav__back')
    await waitForPath(page, '/main')
    assert.equal(await page.locator('.main-view__item--active').getAttribute('data-tab'), '0')
    assert.ok(await page.locator('.home-fragment').isVisible())
  })

  it('VIP opens the shop and leaves Home selected', async () => {
    const { page } = await started({ world: noPopups })
    await page.click('[data-tab="1"]')
    await waitForPath(page, '/shop')
    await shot(page, 'home-vip-shop')
    await page.click('.common-nav__back')
    await waitForPath(page, '/main')
    assert.equal(await page.locator('.main-view__item--active').getAttribute('data-tab'), '0')
  })

  it('refreshes the account when a page sends the user back to Home asking for it, once per request', async () => {
    const { page } = await started({ world: noPopups })
    const infos = async () => (await service.journal({ path: '/api/user/info' })).length
    const selectedTab = () => page.locator('.main-view__item--active').getAttribute('data-tab')
    async function aboutFromMine() {
      await page.click('[data-tab="3"]')
      await page.click('[data-entry="mine_about"]')
      await waitForPath(page, '/about')
    }
    // What RouterImpl's toMainHome(true) does from a page above the main screen: back, then the parameters.
    async function backToHomeAskingForRefresh() {
      await page.evaluate(() => history.back())
      await waitForPath(page, '/main')
      await page.evaluate(() =>
        document
          .querySelector('#app')
          .__vue_app__.config.globalProperties.$router.replace({
            path: '/main',
            query: { index: '0', indexParam: '{"refreshAccount":true}' },
            force: true,
          }),
      )
    }
    const before = await infos()
    await aboutFromMine()
    await backToHomeAskingForRefresh()
    await waitForCount(infos, before + 1)
    assert.equal(await selectedTab(), '0')

    // The address still asks for Home; coming back from a page of the Mine tab keeps that tab.
    await aboutFromMine()
    await page.click('.common-nav__back')
    await waitForPath(page, '/main')
    await page.locator('.mine-fragment').waitFor(WAIT)
    assert.equal(await selectedTab(), '3')
    assert.equal(await infos(), before + 1)

    await aboutFromMine()
    await backToHomeAskingForRefresh()
    await waitForCount(infos, before + 2)
    assert.equal(await selectedTab(), '0')
  })

  it('rotates two notices every 5.3 s and keeps a single one still', async () => {
    const { page } = await started({ world: { notices: [notice('First'), notice('Second')] } })
    // When each title came to rest, on the page's clock.
    const arrivals = () =>
      page.evaluate(() =>
        performance.getEntriesByName('notice-shown').map((m) => ({ title: m.detail, at: m.startTime })),
      )
    await page.waitForFunction(() => performance.getEntriesByName('notice-shown').length >= 3, null, {
      timeout: 60_000,
    })
    const [first, second, third] = await arrivals()
    assert.deepEqual(
      [first, second, third].map((a) => a.title),
      ['First', 'Second', 'First'],
    )
    // 300 ms of slide and 5,000 ms of stay; a timer may fire a millisecond early on this clock.
    for (const [a, b] of [
      [first, second],
      [second, third],
    ]) {
      assert.ok(b.at - a.at >= 5299, `a notice stayed ${b.at - a.at} ms`)
    }
    await shot(page, 'home-notice-strip')

    await service.control('PATCH', '/world', { notices: [notice('Only')] })
    await refocusWindow(page)
    const line = page.locator('.notice-strip__line[data-phase=shown]', { hasText: 'Only' })
    await line.waitFor({ timeout: 30_000 })
    const handle = await line.elementHandle()
    await page.waitForTimeout(6000)
    assert.equal(await page.locator('.notice-strip__line').count(), 1)
    assert.ok(await handle.evaluate((element) => element.isConnected && element.dataset.phase === 'shown'))
  })

  it('pops the first notice up once per UTC day of the service clock', async () => {
    const day = Date.UTC(2026, 2, 1)
    await service.control('POST', '/clock', { now: day + 22 * 3600_000 })
    const run = await started({ world: { notices: [notice('Daily', { popup: true }), notice('Other')] } })
    const popup = run.page.locator('.notice-dialog')
    await popup.waitFor(WAIT)
    assert.equal(await popup.locator('.app-dialog__title').textContent(), 'Daily')
    await shot(run.page, 'home-notice-popup')
    // A tap outside leaves it; its button closes it.
    await popup.click({ position: { x: 5, y: 5 } })
    assert.equal(await popup.count(), 1)
    await popup.locator('.notice-dialog__confirm').click()
    await popup.waitFor({ state: 'detached', ...WAIT })

    const restarted = async () => {
      const page = await run.restart()
      await waitForPath(page, '/main')
      await page.locator('.home-fragment').waitFor(WAIT)
      // The notices are loaded (the strip shows) before the pop-up would come.
      await page.locator('.notice-strip__line', { hasText: 'Daily' }).waitFor(WAIT)
      return page
    }
    await service.control('POST', '/clock', { now: day + DAY - 60_000 })
    let page = await restarted()
    await page.waitForTimeout(1000)
    assert.equal(await page.locator('.notice-dialog').count(), 0)

    await service.control('POST', '/clock', { now: day + DAY + 60_000 })
    page = await restarted()
    await page.locator('.notice-dialog', { hasText: 'Daily' }).waitFor(WAIT)
  })

  it('refuses every service address that is no web address with one clear message', async () => {
    const { page } = await started({
      world: {
        ...noPopups,
        apiConfig: { common_problem_url: 'file:///etc/passwd', faq_url: 'ms-settings:network' },
        serverConfig: { officialWebsite: 'javascript:alert(1)' },
      },
    })
    const refusal = 'The service gave an address that cannot be opened.'
    for (const action of ['service', 'guide', 'website']) {
      await page.click(`[data-action="${action}"]`)
      await page.locator('.van-toast').getByText(refusal).waitFor(WAIT)
      await page.locator('.van-toast').getByText(refusal).waitFor({ state: 'hidden', ...WAIT })
    }
    assert.deepEqual(await shellCalls(page, 'shell|open'), [])
  })

  it('runs nothing a notice carries, and opens its links in the browser only', async () => {
    const content =
      '<p>Hello <img src="x" onerror="window.__noticeRan = 1"><a href="https://example.com/news">news</a>' +
      ' <a href="javascript:window.__noticeRan = 2">bad</a><script>window.__noticeRan = 3</script></p>'
    const { page } = await started({ world: { notices: [notice('Careful', { popup: true, content })] } })
    const popup = page.locator('.notice-dialog')
    await popup.waitFor(WAIT)
    await page.waitForTimeout(500)
    const img = popup.locator('img')
    assert.equal(await img.getAttribute('onerror'), null)
    await popup.getByText('bad').click()
    await popup.getByText('news').click()
    assert.equal(await page.evaluate(() => window.__noticeRan), undefined)
    assert.equal(new URL(page.url()).pathname, '/main')
    assert.deepEqual(await shellCalls(page, 'shell|open'), [{ path: 'https://example.com/news' }])
    await popup.locator('.notice-dialog__confirm').click()

    // The notice page from the strip: the same content, the same rules.
    await page.click('.notice-strip')
    await waitForPath(page, '/notification')
    const view = page.locator('.notification-view')
    assert.equal(await view.locator('.notification-view__title').textContent(), 'Careful')
    assert.equal(await view.locator('img').getAttribute('onerror'), null)
    await view.getByText('news').click()
    assert.equal(await page.evaluate(() => window.__noticeRan), undefined)
    assert.equal((await shellCalls(page, 'shell|open')).length, 2)
    await shot(page, 'notification-view')
  })
})
