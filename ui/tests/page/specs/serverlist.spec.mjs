// The server list of the built application against the fake service: labels, filters, flags and
// delays; choosing a server; the load and apply tip with its retry; the clock warning.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { nativeParams, navigate } from '../harness.mjs'
import { screenshot, servicePageSuite } from '../service.mjs'

const WAIT = { timeout: 30_000 }
const TIME_WARNING = 'Your system clock is wrong'

const waitForPath = (page, wanted) => page.waitForFunction((p) => location.pathname === p, wanted, WAIT)
const stored = async (page, key) => JSON.parse(await page.evaluate((k) => localStorage.getItem(k), key))
const rows = (page) =>
  page.$$eval('.node-row', (nodes) =>
    nodes.map((n) => ({
      name: n.dataset.node,
      text: n.innerText.replace(/\s+/g, ' ').trim(),
      selected: n.classList.contains('node-row--selected'),
      lock: Boolean(n.querySelector('.van-icon-lock')),
      flag: n.querySelector('img')?.getAttribute('src') ?? null,
    })),
  )
async function shot(page, name) {
  await page.waitForFunction(() => !document.querySelector('[class*="page-push-"], [class*="page-pop-"]'), null, WAIT)
  await screenshot(page, name)
}

/**
 * Native answers of a machine whose core measures by the table `window.__delays` (node name ->
 * ms, -1 failed; missing: 300) and whose clock is the test machine's.
 */
function measuringCore(fake) {
  window.__delays = {}
  fake.addNative('native::core::net::delayTest', (param) => window.__delays[JSON.parse(param).name] ?? 300)
  fake.addNative('native::core::system::currentTimeMillis', () => Date.now())
}

describe('the server list', () => {
  const suite = servicePageSuite()

  /** Alice signed in (a stored token), through the splash checks onto the main screen. */
  async function signedIn(options = {}) {
    const { token } = await suite.service.control('POST', '/tokens', { user_id: 1001 })
    const run = await suite.open({
      setup: measuringCore,
      beforeLoad: (page) => page.addInitScript((t) => localStorage.setItem('data_center_token', t), token),
      ...options,
    })
    await run.page.locator('.common-white-dialog').getByText('I understand').click(WAIT)
    await waitForPath(run.page, '/main')
    return run
  }

  async function openList(page) {
    await navigate(page, '/serverList')
    await page.locator('.server-list-view .node-row').first().waitFor(WAIT)
  }

  it('shows labels, filters, flags and delays, and selects the tapped server', async () => {
    const { page } = await signedIn()
    await page.evaluate(() => (window.__delays = { 'HK Socks 01': 300, 'JP Http 02': -1 }))
    await openList(page)
    await page.locator('.node-row[data-node="HK Socks 01"]').getByText('50ms').waitFor(WAIT)
    await page.locator('.node-row[data-node="JP Http 02"]').getByText('Timeout').waitFor(WAIT)
    // A locked node is not measured: it shows a number from its range.
    await page.locator('.node-row[data-node="US VIP 03"] .delay-text:not(.delay-text--testing)').waitFor(WAIT)

    const list = await rows(page)
    assert.deepEqual(
      list.map((r) => [r.name, r.selected, r.lock]),
      [
        ['PROXY-url-test', true, false],
        ['HK Socks 01', false, false],
        ['JP Http 02', false, false],
        ['US VIP 03', false, true],
      ],
    )
    assert.equal(list[0].text, 'Auto Select')
    assert.equal(list[0].flag, null)
    assert.match(list[1].flag, /hk-[\w-]+\.svg$/)
    assert.match(list[3].flag, /us-[\w-]+\.svg$/)
    assert.match(list[3].text, /^US VIP 03 \d+ms$/)
    assert.deepEqual(await page.$$eval('.server-list-view__filter', (f) => f.map((b) => b.innerText.trim())), [
      'All nodes',
      'Asia',
      'America',
    ])
    assert.equal(await page.locator('.server-list-view__label-name').innerText(), 'No tags')
    await page.waitForFunction(() => !document.querySelector('.status-tip'), null, WAIT)
    await shot(page, 'server-list')

    await page.click('.server-list-view__filter >> text=America')
    assert.deepEqual(
      (await rows(page)).map((r) => r.name),
      ['US VIP 03'],
    )

    await page.click('.server-list-view__label')
    await page.locator('.label-sheet__item[data-label="netflix"]').waitFor(WAIT)
    assert.deepEqual(await page.$$eval('.label-sheet__name', (names) => names.map((n) => n.innerText.trim())), [
      'Do not select tags',
      'Netflix',
      'ChatGPT',
    ])
    await page.waitForFunction(() => !document.querySelector('.van-popup-slide-bottom-enter-active'), null, WAIT)
    // Every label but "none" shows the page's own picture of its code.
    await page.waitForFunction(
      () => [...document.querySelectorAll('.label-sheet__item img')].every((img) => img.complete),
      null,
      WAIT,
    )
    assert.deepEqual(
      await page.$$eval('.label-sheet__item', (items) =>
        items.map((item) => [item.dataset.label, item.querySelector('img')?.naturalWidth ?? 0]),
      ),
      [
        ['none', 0],
        ['netflix', 48],
        ['chatgpt', 48],
      ],
    )
    await shot(page, 'server-list-labels')
    await page.click('.label-sheet__item[data-label="netflix"]')
    await page.waitForFunction(() => document.querySelector('.server-list-view__label-name')?.innerText === 'Netflix')
    // Netflix has nodes in both of its filters; the one selected before stays.
    assert.deepEqual(
      (await rows(page)).map((r) => r.name),
      ['US VIP 03'],
    )
    await page.click('.server-list-view__filter >> text=All nodes')
    assert.deepEqual(
      (await rows(page)).map((r) => r.name),
      ['HK Socks 01', 'US VIP 03'],
    )

    const before = (await nativeParams(page, 'native::clash::feat::changeProxy')).length
    await page.click('.node-row[data-node="HK Socks 01"]')
    await waitForPath(page, '/main')
    const selections = (await nativeParams(page, 'native::clash::feat::changeProxy')).slice(before)
    assert.deepEqual(selections.slice(0, 2), [
      { group: 'GLOBAL', name: 'PROXY' },
      { group: 'PROXY', name: 'HK Socks 01' },
    ])
    assert.deepEqual((await stored(page, 'data_center_app_info')).vpnServer, {
      labelCode: 'netflix',
      proxyName: 'HK Socks 01',
    })
    const active = (await nativeParams(page, 'native::event::server::activeChanged')).at(-1)
    assert.equal(active.label.code, 'netflix')
    assert.equal(active.node.name, 'HK Socks 01')

    // Opened again, the list jumps to the active server's label; its delays are measured anew.
    const tests = (await nativeParams(page, 'native::core::net::delayTest')).length
    await openList(page)
    assert.equal(await page.locator('.server-list-view__label-name').innerText(), 'Netflix')
    assert.deepEqual(
      (await rows(page)).filter((r) => r.selected).map((r) => r.name),
      ['HK Socks 01'],
    )
    await page.click('.server-list-view__test')
    // Two measured nodes: once when the list opened, once more for the button.
    await page.waitForFunction(
      (n) =>
        window.__MORVANE_FAKE__.nativeCalls.filter((c) => c.name === 'native::core::net::delayTest').length >= n + 4,
      tests,
      WAIT,
    )
    assert.deepEqual(suite.run.errors, [])
  })

  it('goes back from the chosen server without a call, and offers the plans for a locked one', async () => {
    const { page } = await signedIn()
    await openList(page)
    // From here the core never answers a selection: a tap that asked it would never go back. The
    // start's own re-selections of the stored server may still ask it meanwhile.
    await page.evaluate(() =>
      window.__MORVANE_FAKE__.addNative('native::clash::feat::changeProxy', () => new Promise(() => undefined)),
    )
    await page.click('.node-row[data-node="US VIP 03"]')
    await page.locator('.common-white-dialog').getByText('This server is for VIP members only.').waitFor(WAIT)
    await shot(page, 'server-list-vip')
    await page.locator('.common-white-dialog__cancel').click()
    await page.click('.node-row[data-node="PROXY-url-test"]')
    await waitForPath(page, '/main')
    const asked = await nativeParams(page, 'native::clash::feat::changeProxy')
    assert.deepEqual(asked.filter((s) => s.name !== 'PROXY' && s.name !== 'PROXY-url-test'), [])
    assert.deepEqual((await stored(page, 'data_center_app_info')).vpnServer, {
      labelCode: 'none',
      proxyName: 'PROXY-url-test',
    })
  })

  it('asks a signed-out user to sign in before anything is selected', async () => {
    const run = await suite.open({ setup: measuringCore })
    const { page } = run
    await page.locator('.common-white-dialog').getByText('I understand').click(WAIT)
    await waitForPath(page, '/main')
    await openList(page)
    await page.click('.node-row[data-node="HK Socks 01"]')
    await waitForPath(page, '/login')
    assert.deepEqual(
      (await nativeParams(page, 'native::clash::feat::changeProxy')).filter((s) => s.name === 'HK Socks 01'),
      [],
    )
  })

  it('keeps the loading tip at least a second, and retries a failed load on a tap', async () => {
    const { page } = await signedIn()
    await suite.service.control('POST', '/faults', { path: '/api/hall/servers', delayMs: 300, status: 500, times: 1 })
    await page.evaluate(() => performance.clearMarks())
    await navigate(page, '/serverList')
    await page.locator('.status-tip--failed').waitFor(WAIT)
    // When the view showed each tip, on the clock its rule counts with.
    const tips = await page.evaluate(() =>
      performance
        .getEntriesByType('mark')
        .filter((m) => m.name.startsWith('status-tip-'))
        .map((m) => [m.name, m.startTime]),
    )
    assert.deepEqual(
      tips.map(([name]) => name),
      ['status-tip-loading', 'status-tip-failed'],
    )
    assert.ok(tips[1][1] - tips[0][1] >= 1000, JSON.stringify(tips))
    await shot(page, 'server-list-load-failed')

    const loads = (await suite.service.journal({ path: '/api/hall/servers' })).length
    await page.click('.status-tip--failed')
    await page.waitForFunction(() => !document.querySelector('.status-tip'), null, WAIT)
    assert.equal((await suite.service.journal({ path: '/api/hall/servers' })).length, loads + 1)
  })

  it('shows a failed apply and applies the same list again on a tap', async () => {
    const { page } = await signedIn({
      setup: (fake) => {
        window.__delays = {}
        fake.addNative('native::core::net::delayTest', () => 300)
        fake.addNative('native::clash::config::updateConfig', () => {
          if (window.__refuseConfig !== false) throw 'the core refused the configuration'
          return undefined
        })
      },
    })
    await navigate(page, '/serverList')
    await page.locator('.status-tip--failed').waitFor(WAIT)
    // Not a failed load: the list loaded, the core did not take it.
    assert.equal((await page.textContent('.status-tip--failed')).trim(), 'Could not use this server list. Tap to try again.')
    const updates = (await nativeParams(page, 'native::clash::config::updateConfig')).length
    await page.evaluate(() => (window.__refuseConfig = false))
    await page.click('.status-tip--failed')
    await page.waitForFunction(() => !document.querySelector('.status-tip'), null, WAIT)
    const after = (await nativeParams(page, 'native::clash::config::updateConfig')).slice(updates)
    assert.ok(after.length >= 1)
    assert.deepEqual(
      after.at(-1).servers.nodes.map((n) => n.name),
      ['HK Socks 01', 'JP Http 02', 'US VIP 03'],
    )
  })

  it('draws only the rows in view of a big account, and every row once scrolled to', async () => {
    const world = await suite.service.control('GET', '/world')
    const [template] = world.servers[0].nodes
    const nodes = Array.from({ length: 2400 }, (_, i) => ({ ...template, id: i + 1, name: `Node ${i + 1}`, class: 0 }))
    await suite.service.control('PATCH', '/world', { servers: { 0: { ...world.servers[0], nodes } } })
    const { page } = await signedIn()
    await page.evaluate(() => (window.__delays = { 'Node 2400': 600 }))
    await openList(page)
    const drawn = await page.locator('.node-row').count()
    assert.ok(drawn > 5 && drawn < 40, `${drawn} rows drawn`)
    await page.locator('.server-list-view__nodes').evaluate((list) => (list.scrollTop = list.scrollHeight))
    await page.locator('.node-row[data-node="Node 2400"]').getByText('100ms').waitFor(WAIT)
    assert.ok((await page.locator('.node-row').count()) < 40)
    // The last row ends above the floating test button's room, inside the list.
    const [row, list] = await Promise.all(
      ['.node-row[data-node="Node 2400"]', '.server-list-view__nodes'].map((s) => page.locator(s).boundingBox()),
    )
    assert.ok(row.y + row.height <= list.y + list.height, JSON.stringify({ row, list }))
    await shot(page, 'server-list-big-account-end')
  })

  describe('warns of a wrong clock when most delay tests fail', () => {
    const names = Array.from({ length: 10 }, (_, i) => `Node ${String(i + 1).padStart(2, '0')}`)
    /** Ten open nodes of which `failing` fail, with the service's clock `offMs` off the machine's. */
    async function measured(failing, offMs) {
      const world = await suite.service.control('GET', '/world')
      const [template] = world.servers[0].nodes
      const nodes = names.map((name, i) => ({ ...template, id: i + 1, name, class: 0, labels: [], filters: [] }))
      await suite.service.control('PATCH', '/world', { servers: { 0: { ...world.servers[0], nodes } } })
      await suite.service.control('POST', '/clock', { offsetMs: offMs })
      const { page } = await signedIn()
      await page.evaluate(
        (failed) => {
          for (const name of failed) window.__delays[name] = -1
        },
        names.slice(0, failing),
      )
      await navigate(page, '/serverList')
      // Every node has its value.
      await page.waitForFunction(
        () =>
          document.querySelectorAll('.node-row .delay-text').length === 10 &&
          !document.querySelector('.delay-text--testing'),
        null,
        WAIT,
      )
      return page
    }
    const warning = (page) => page.locator('.common-white-dialog').getByText(TIME_WARNING)

    it('with 8 of 10 failed and the clock 61 s off', async () => {
      const page = await measured(8, 61_000)
      await warning(page).waitFor(WAIT)
      assert.equal(await page.locator('.common-white-dialog__cancel').count(), 0)
      await shot(page, 'server-list-clock-warning')
      await page.locator('.common-white-dialog__confirm').click()
      await page.waitForFunction(() => !document.querySelector('.common-white-dialog'), null, WAIT)
    })

    for (const [failing, offMs] of [
      [8, 59_000],
      [7, 61_000],
    ]) {
      it(`not with ${failing} of 10 failed and the clock ${offMs / 1000} s off`, async () => {
        const page = await measured(failing, offMs)
        const reads = await nativeParams(page, 'native::core::system::currentTimeMillis')
        // The machine's clock is read only from the eighth failure on; its answer opens nothing.
        assert.equal(reads.length > 0, failing >= 8)
        await page.waitForTimeout(500)
        assert.equal(await warning(page).count(), 0)
      })
    }
  })
})
