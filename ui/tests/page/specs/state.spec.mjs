// What the built application keeps between its starts, against the fake service: the local storage
// entries and their durable copy, and the page's own records read back field by field.
import { before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { screenshot, servicePageSuite } from '../service.mjs'

const WAIT = { timeout: 30_000 }
const waitForPath = (page, wanted) => page.waitForFunction((p) => location.pathname === p, wanted, WAIT)
const nativeParams = (page, name) =>
  page.evaluate((n) => window.__MORVANE_FAKE__.nativeCalls.filter((c) => c.name === n).map((c) => c.param), name)

describe('local state across starts', () => {
  const suite = servicePageSuite()
  let service
  let run
  before(() => (service = suite.service))

  it('keeps a sign-out whose durable copy could not be written: the next start is signed out', async () => {
    run = await suite.open()
    const { page } = run
    await page.locator('.common-white-dialog').getByText('I understand').click(WAIT)
    await waitForPath(page, '/main')
    await page.evaluate(() => window.__MORVANE_FAKE__.callApp('app::clash::state::startClash'))
    await page.locator('.login-view .confirm-button').waitFor(WAIT)
    await page.fill('.login-view input[name=account]', 'alice')
    await page.fill('.login-view input[name=password]', 'alice123')
    await page.click('.login-view .confirm-button')
    await waitForPath(page, '/main')
    await page.waitForFunction(() => localStorage.getItem('data_center_token') !== null, undefined, WAIT)

    // From now on no write reaches the copy (a full disk, a database error).
    await page.evaluate(() => {
      IDBObjectStore.prototype.put = () => {
        throw new DOMException('the disk is full', 'QuotaExceededError')
      }
    })
    await page.click('.main-view__item[data-tab="3"]')
    await page.click('[data-action="sign-out"]')
    await page.locator('.common-white-dialog__confirm').click()
    await page.waitForFunction(() => localStorage.getItem('data_center_token') === null, undefined, WAIT)
    const errors = await nativeParams(page, 'native::utils::log::error')
    assert.ok(
      errors.some((text) => text.startsWith('Remove data_center_token failed')),
      errors.join('\n'),
    )

    const next = await run.restart()
    await waitForPath(next, '/main')
    await next.locator('.plan-box__login').waitFor(WAIT)
    assert.equal(await next.evaluate(() => localStorage.getItem('data_center_token')), null)
    const warned = await nativeParams(next, 'native::utils::log::warn')
    assert.ok(
      warned.some((text) => text.startsWith('The stored copy missed writes')),
      warned.join('\n'),
    )
    await screenshot(next, 'state-signed-out-after-failed-copy')
  })

  it('keeps the app record when the notice saved inside it no longer reads, dropping that notice alone', async () => {
    const stored = {
      machineCode: 'keptMachineCode0123ab',
      route: 0,
      // The DNS mode the user chose: FakeIP off.
      enhancedMode: '',
      // Confirmed today: the statement is not asked again.
      lastShowStatementTime: Date.now(),
      lastNoticeShowed: { notice: { title: 'Old', content: 5, notify_time: 1, popup: true }, time: Date.now() },
    }
    run = await suite.open({
      beforeLoad: (page) =>
        page.addInitScript((value) => localStorage.setItem('data_center_app_info', value), JSON.stringify(stored)),
    })
    const { page } = run
    await waitForPath(page, '/main')
    await page.locator('.home-fragment').waitFor(WAIT)
    const app = JSON.parse(await page.evaluate(() => localStorage.getItem('data_center_app_info')))
    assert.equal(app.machineCode, stored.machineCode)
    assert.equal(app.enhancedMode, '')
    assert.equal(app.lastShowStatementTime, stored.lastShowStatementTime)
    const journal = await service.journal({ path: '/api/base/config' })
    assert.equal(journal.at(-1).headers.machinecode, stored.machineCode)
    const warned = await nativeParams(page, 'native::utils::log::warn')
    assert.ok(
      warned.includes('Local kv part invalid, dropped: data_center_app_info.lastNoticeShowed.notice'),
      warned.join('\n'),
    )
    assert.ok(!warned.some((text) => text.startsWith('Local kv invalid')), warned.join('\n'))
    await screenshot(page, 'state-app-record-kept')
  })
})
