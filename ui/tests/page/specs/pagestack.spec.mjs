// Router and page stack, with small test views in place of the real ones.
import { after, before, beforeEach, afterEach, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { launch, openPage, serve, testDist } from '../harness.mjs'

describe('router and page stack', () => {
  let server
  let browser
  let run
  let page

  before(async () => {
    server = await serve(testDist)
    browser = await launch()
  })
  after(async () => {
    await browser?.close()
    await server?.close()
  })
  beforeEach(async () => {
    run = await openPage(browser, `${server.origin}/`)
    page = run.page
    await page.waitForFunction(() => window.__TEST__?.pageStack.current?.path === '/splash')
  })
  afterEach(async () => {
    assert.deepEqual(run.errors, [])
    await run.close()
  })

  const stack = () => page.evaluate(() => window.__TEST__.pageStack.pages.map((p) => p.path))
  const mounts = (name) => page.evaluate((n) => window.__TEST__.state.mounts[n] ?? 0, name)
  const unmounts = (name) => page.evaluate((n) => window.__TEST__.state.unmounts[n] ?? 0, name)
  const transition = () => page.evaluate(() => window.__TEST__.router.transition.value)

  async function go(path, query) {
    await page.evaluate(([p, q]) => window.__TEST__.router.routeSilence({ path: p, query: q }), [path, query])
    await page.waitForFunction((p) => window.__TEST__.pageStack.current?.path === p, path)
    await page.waitForSelector(`.test-view[data-view]:not(.page-push-enter-active):not(.page-pop-enter-active)`)
  }

  async function waitTop(path) {
    await page.waitForFunction((p) => window.__TEST__.pageStack.current?.path === p, path)
  }

  it('routing to a page two levels down goes back two steps and keeps that page alive', async () => {
    for (const path of ['/main', '/about', '/setting', '/more']) await go(path)
    assert.deepEqual(await stack(), ['/main', '/about', '/setting', '/more'])
    const historyLength = await page.evaluate(() => history.length)
    await go('/about')
    assert.equal(await transition(), 'pop')
    assert.deepEqual(await stack(), ['/main', '/about'])
    assert.equal(await mounts('AboutView'), 1)
    assert.equal(await page.evaluate(() => history.length), historyLength)
    // The pages left behind are no longer kept.
    await page.waitForFunction(() => (window.__TEST__.state.unmounts.MoreView ?? 0) === 1)
    assert.equal(await unmounts('SettingView'), 1)
  })

  it('pushing an eleventh page drops the oldest', async () => {
    const paths = [
      '/main',
      '/about',
      '/setting',
      '/more',
      '/order',
      '/wallet',
      '/message',
      '/invite',
      '/traffic',
      '/shop',
      '/balanceDetail',
    ]
    await page.evaluate(() => (window.__TEST__.login.signedIn = true))
    for (const path of paths) await go(path)
    const pages = await stack()
    assert.equal(pages.length, 10)
    assert.deepEqual(pages, paths.slice(1))
    await page.waitForFunction(() => (window.__TEST__.state.unmounts.MainView ?? 0) === 1)
  })

  it('the page after the splash page replaces it, without a slide: no step back reaches the spinner', async () => {
    const historyLength = await page.evaluate(() => history.length)
    await go('/main')
    assert.deepEqual(await stack(), ['/main'])
    assert.equal(await transition(), 'none')
    assert.equal(await page.evaluate(() => history.length), historyLength)
    assert.equal(await page.evaluate(() => history.state.back), null)
    await page.waitForFunction(() => (window.__TEST__.state.unmounts.SplashView ?? 0) === 1)
  })

  it('routing to the page on top replaces it, without a new history entry', async () => {
    await go('/main', { index: '1' })
    const historyLength = await page.evaluate(() => history.length)
    await page.evaluate(() => window.__TEST__.router.routeSilence({ path: '/main', query: { index: '2' } }))
    await page.waitForFunction(() => window.__TEST__.pageStack.current?.fullPath === '/main?index=2')
    assert.equal(await transition(), 'push')
    assert.deepEqual(await stack(), ['/main'])
    assert.equal(await page.evaluate(() => history.length), historyLength)
    assert.equal(await mounts('MainView'), 1)
  })

  it('a query routed to a page below arrives as a request each time, and the steps back as history steps', async () => {
    await go('/main')
    await page.evaluate(() => {
      window.__arrivals = []
      window.__TEST__.router.onAfterRoute(({ to, historyStep }) => window.__arrivals.push([to.fullPath, historyStep]))
    })
    for (let round = 0; round < 2; round++) {
      await go('/about')
      await page.evaluate(() => window.__TEST__.router.routeSilence({ path: '/main', query: { index: '2' } }))
      await page.waitForFunction((n) => window.__arrivals.filter(([, step]) => !step).length === n, 2 * round + 2)
    }
    assert.deepEqual(await page.evaluate(() => window.__arrivals), [
      ['/about', false],
      ['/main', true],
      ['/main?index=2', false],
      ['/about', false],
      ['/main?index=2', true],
      ['/main?index=2', false],
    ])
    assert.deepEqual(await stack(), ['/main'])
  })

  it('restores the scroll position of a page the user comes back to', async () => {
    await go('/main')
    await go('/about')
    await page.locator('[data-view="AboutView"] .scroller').evaluate((el) => (el.scrollTop = 321))
    await go('/setting')
    await page.evaluate(() => window.__TEST__.router.back())
    await waitTop('/about')
    await page.waitForFunction(
      () => document.querySelector('[data-view="AboutView"] .scroller')?.scrollTop === 321,
      null,
      { timeout: 3000 },
    )
  })

  it('keeps every navigation on the splash page until the splash page has been shown', async () => {
    // A fresh page opened at a deep address lands on the splash page first.
    const fresh = await openPage(browser, `${server.origin}/setting`)
    try {
      await fresh.page.waitForFunction(() => window.__TEST__?.pageStack.current?.path === '/splash')
      assert.equal(new URL(fresh.page.url()).pathname, '/splash')
      assert.deepEqual(await fresh.page.evaluate(() => window.__TEST__.pageStack.pages.map((p) => p.path)), ['/splash'])
    } finally {
      await fresh.close()
    }
    // Unknown paths go to the main page once the splash page was shown.
    await go('/main')
    await page.evaluate(() => window.__TEST__.router.router.push('/no/such/page'))
    await waitTop('/main')
  })

  it('a guarded page while signed out opens the login page, and a cancelled login stays put', async () => {
    await go('/main')
    await page.evaluate(() => window.__TEST__.router.toWallet())
    await waitTop('/login')
    await page.click('#login-cancel')
    await waitTop('/main')
    await page.waitForTimeout(300)
    assert.deepEqual(await stack(), ['/main'])
    assert.equal(await mounts('WalletView'), 0)
  })

  it('a guarded page opens after a successful login', async () => {
    await go('/main')
    await page.evaluate(() => window.__TEST__.router.toWallet())
    await waitTop('/login')
    await page.click('#login-ok')
    await waitTop('/wallet')
    assert.deepEqual(await stack(), ['/main', '/wallet'])
  })

  it('opens the main-view gate for the native side only on arriving at the main page', async () => {
    assert.equal(await page.evaluate(() => window.__TEST__.hybrid.isMainViewReached), false)
    await go('/main')
    assert.equal(await page.evaluate(() => window.__TEST__.hybrid.isMainViewReached), true)
  })

  it('shows HTML dialog content sanitised, with outside values escaped', async () => {
    await page.evaluate(() =>
      window.__TEST__.showHtmlDialog(
        '<img src=x onerror="window.__hit=1">',
        '<b>bold</b><script>window.__hit=2</script>',
      ),
    )
    const box = page.locator('.common-white-dialog__content')
    await box.waitFor()
    assert.equal(await box.locator('b').textContent(), 'bold')
    assert.equal(await box.locator('script').count(), 0)
    assert.equal(await box.locator('img').count(), 0)
    assert.match(await box.textContent(), /<img src=x/)
    assert.equal(await page.evaluate(() => window.__hit), undefined)
  })

  it('swallows Backspace outside editable fields', async () => {
    const swallowed = await page.evaluate(() => {
      const input = document.createElement('input')
      document.body.appendChild(input)
      const fire = (target, init) => {
        const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
        target.dispatchEvent(event)
        return event.defaultPrevented
      }
      return [
        fire(document.body, { key: 'Backspace' }),
        fire(input, { key: 'Backspace' }),
        fire(document.body, { key: 'ArrowLeft', ctrlKey: true }),
        fire(document.body, { key: 'ArrowLeft' }),
      ]
    })
    assert.deepEqual(swallowed, [true, false, true, false])
  })
})
