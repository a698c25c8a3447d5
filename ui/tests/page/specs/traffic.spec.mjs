// The traffic log of the built application against the fake service: pages of twenty by last id,
// the end of the list, a failed page and its retry, the empty list.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { navigate } from '../harness.mjs'
import { screenshot, servicePageSuite } from '../service.mjs'

const WAIT = { timeout: 30_000 }
const DAY = 86_400_000

const waitForPath = (page, wanted) => page.waitForFunction((p) => location.pathname === p, wanted, WAIT)
const rowCount = (page) => page.locator('.traffic-view__row').count()
const waitForRows = (page, n) =>
  page.waitForFunction((count) => document.querySelectorAll('.traffic-view__row').length === count, n, WAIT)
/** The user scrolls to the last row shown. */
const scrollToEnd = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.traffic-view__row')].at(-1).scrollIntoView())

describe('the traffic log', () => {
  const suite = servicePageSuite()

  const asked = async () =>
    (await suite.service.journal({ path: '/api/user/traffic/logs' })).map((e) => [e.form.num, e.form.last_id])

  async function opened(userId) {
    const { token } = await suite.service.control('POST', '/tokens', { user_id: userId })
    const run = await suite.open({
      beforeLoad: (page) => page.addInitScript((t) => localStorage.setItem('data_center_token', t), token),
    })
    await run.page.locator('.common-white-dialog').getByText('I understand').click(WAIT)
    await waitForPath(run.page, '/main')
    await navigate(run.page, '/traffic')
    await waitForPath(run.page, '/traffic')
    return run.page
  }

  it('loads twenty entries a page after the last id shown, and ends with a short page', async () => {
    const page = await opened(1001)
    await waitForRows(page, 20)
    const first = await page.$$eval('.traffic-view__row', (rows) =>
      rows.slice(0, 2).map((r) => r.innerText.split('\n')),
    )
    assert.match(first[0][0], /^\d{4}-\d\d-\d\d \d\d:\d\d$/)
    assert.deepEqual(
      first.map((r) => r[1]),
      ['10MB', '20MB'],
    )
    await page.waitForFunction(() => !document.querySelector('[class*="page-push-"]'), null, WAIT)
    await screenshot(page, 'traffic')

    await scrollToEnd(page)
    await waitForRows(page, 40)
    await scrollToEnd(page)
    await waitForRows(page, 45)
    await page.locator('.van-list__finished-text').getByText('No more').waitFor(WAIT)
    assert.deepEqual(await asked(), [
      ['20', undefined],
      ['20', '26'],
      ['20', '6'],
    ])
  })

  it('offers more after exactly twenty, and an empty page ends the list', async () => {
    const now = Date.now()
    const logs = Array.from({ length: 20 }, (_, i) => ({ id: 100 - i, time: now - i * DAY, traffic: 1536 }))
    await suite.service.control('PATCH', '/users/1001', { traffic_logs: logs })
    const page = await opened(1001)
    await waitForRows(page, 20)
    assert.equal(await page.locator('.van-list__finished-text').count(), 0)
    assert.equal(await page.locator('.traffic-view__traffic').first().innerText(), '1.5KB')
    await scrollToEnd(page)
    await page.locator('.van-list__finished-text').getByText('No more').waitFor(WAIT)
    assert.deepEqual(await asked(), [
      ['20', undefined],
      ['20', '81'],
    ])
    assert.equal(await rowCount(page), 20)
  })

  it('toasts a failed page and loads it again on a tap', async () => {
    await suite.service.control('POST', '/faults', {
      path: '/api/user/traffic/logs',
      ret: 0,
      msg: 'Logs are resting',
      times: 1,
    })
    const page = await opened(1001)
    await page.locator('.van-toast').getByText('Logs are resting').waitFor(WAIT)
    const retry = page.locator('.van-list__error-text')
    await retry.getByText('Failed to load, click to retry').waitFor(WAIT)
    await retry.click()
    await waitForRows(page, 20)
  })

  it('shows the empty placeholder for a user without traffic', async () => {
    const page = await opened(1002)
    await page.locator('.common-empty').waitFor(WAIT)
    assert.equal(await rowCount(page), 0)
  })
})
