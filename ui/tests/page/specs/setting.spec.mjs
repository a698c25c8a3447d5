// The settings page of the built application against the fake service: its rows, the FakeIP
// switch reaching the core's configuration, the TUN reset, and clearing the cache, then quitting.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { nativeParams, navigate } from '../harness.mjs'
import { screenshot, servicePageSuite } from '../service.mjs'

const WAIT = { timeout: 30_000 }

const waitForPath = (page, wanted) => page.waitForFunction((p) => location.pathname === p, wanted, WAIT)
const configs = (page) => nativeParams(page, 'native::clash::config::updateConfig')
const rowTitles = (page) =>
  page.$$eval('.setting-view .list-row, .setting-view__switch-row', (rows) => rows.map((r) => r.innerText.trim()))
async function shot(page, name) {
  await page.waitForFunction(() => !document.querySelector('[class*="page-push-"], [class*="page-pop-"]'), null, WAIT)
  await screenshot(page, name)
}

describe('the settings page', () => {
  const suite = servicePageSuite()

  /** The client through its splash checks, with `userId` signed in (a stored token) or nobody. */
  async function started({ userId, setup } = {}) {
    const token = userId && (await suite.service.control('POST', '/tokens', { user_id: userId })).token
    const run = await suite.open({
      setup,
      beforeLoad: token
        ? (page) => page.addInitScript((t) => localStorage.setItem('data_center_token', t), token)
        : undefined,
    })
    await run.page.locator('.common-white-dialog').getByText('I understand').click(WAIT)
    await waitForPath(run.page, '/main')
    await navigate(run.page, '/setting')
    await run.page.locator('.setting-view__clear').waitFor(WAIT)
    return run.page
  }

  it("shows the signed-in user's rows, and the FakeIP switch changes the core's DNS mode", async () => {
    const page = await started({ userId: 1001 })
    await page.waitForFunction(() => document.querySelector('.setting-view__more'), null, WAIT)
    assert.deepEqual(await rowTitles(page), ['Change password', 'FakeIP', 'Clear cache', 'More'])
    await shot(page, 'settings')

    const sent = (await configs(page)).length
    await page.click('.setting-view .van-switch')
    await page.waitForFunction(
      (n) =>
        window.__MORVANE_FAKE__.nativeCalls.filter((c) => c.name === 'native::clash::config::updateConfig').length > n,
      sent,
      WAIT,
    )
    assert.equal((await configs(page)).at(-1).enhancedMode, '')
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('data_center_app_info'))).enhancedMode, '')
    assert.equal(await page.locator('.setting-view .van-switch--on').count(), 0)
    await page.click('.setting-view .van-switch')
    await page.locator('.setting-view .van-switch--on').waitFor(WAIT)
    await page.waitForFunction(
      () => {
        const updates = window.__MORVANE_FAKE__.nativeCalls.filter(
          (c) => c.name === 'native::clash::config::updateConfig',
        )
        return JSON.parse(updates.at(-1).param).enhancedMode === 'fake-ip'
      },
      null,
      WAIT,
    )

    await page.click('.setting-view__password')
    await waitForPath(page, '/changePassword')
    await navigate(page, '/setting')
    await page.click('.setting-view__more')
    await waitForPath(page, '/more')
  })

  it('offers only what needs no account while signed out', async () => {
    const page = await started()
    assert.deepEqual(await rowTitles(page), ['FakeIP', 'Clear cache'])
  })

  it('offers "set password" to a user without one, and the TUN reset on a Mac', async () => {
    await suite.service.control('PATCH', '/users/1001', { set_password: false })
    const page = await started({
      userId: 1001,
      setup: (fake) => {
        fake.facts.osType = 'Darwin'
        localStorage.setItem(
          'data_center_app_setting_info',
          JSON.stringify({ enableTun: true, isGrantedTunPermission: true }),
        )
      },
    })
    await page.waitForFunction(() => document.querySelector('.setting-view__password'), null, WAIT)
    assert.deepEqual(await rowTitles(page), ['Set password', 'FakeIP', 'Reset TUN', 'Clear cache', 'More'])
    await page.click('.setting-view__reset-tun')
    await page.locator('.van-toast').getByText('TUN has been reset').waitFor(WAIT)
    const settings = JSON.parse(await page.evaluate(() => localStorage.getItem('data_center_app_setting_info')))
    assert.equal(settings.enableTun, false)
    assert.deepEqual((await nativeParams(page, 'native::event::clash::enableTunChanged')).at(-1), false)
    await page.click('.setting-view__password')
    await waitForPath(page, '/setPassword')
  })

  it('clears the stored API configuration after a moment, keeps the rest, and quits on confirm', async () => {
    const page = await started({ userId: 1001 })
    const keys = ['data_center_token', 'data_center_servers_1', 'data_center_app_info', 'data_center_api_config_6']
    const storedOf = () => page.evaluate((k) => k.map((key) => localStorage.getItem(key) !== null), keys)
    assert.deepEqual(await storedOf(), [true, true, true, true])

    const tapped = Date.now()
    await page.click('.setting-view__clear')
    const dialog = page.locator('.common-white-dialog')
    await dialog.getByText('The cache has been cleared', { exact: false }).waitFor(WAIT)
    assert.ok(Date.now() - tapped >= 1400)
    assert.deepEqual(await storedOf(), [true, true, true, false])
    assert.equal(await page.locator('.common-white-dialog__confirm').innerText(), 'Close')
    await shot(page, 'settings-clear-cache')

    await page.click('.common-white-dialog__cancel')
    await page.waitForFunction(() => !document.querySelector('.common-white-dialog'), null, WAIT)
    assert.deepEqual(await nativeParams(page, 'native::util::app::cleanAndExit'), [])

    await page.click('.setting-view__clear')
    await page.locator('.common-white-dialog__confirm').click(WAIT)
    await page.waitForFunction(
      () => window.__MORVANE_FAKE__.nativeCalls.some((c) => c.name === 'native::util::app::cleanAndExit'),
      null,
      WAIT,
    )
  })
})
