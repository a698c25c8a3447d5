// The start-up chain and the upgrade of the built application, against the fake service.
import { before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { screenshot, servicePageSuite } from '../service.mjs'

const WAIT = { timeout: 30_000 }
const DAY = 86_400_000
const INSTALLER = '/files/installer/morvane-setup.bin'

const commonDialog = (page) => page.locator('.common-white-dialog')
const upgradeDialog = (page) => page.locator('.upgrade-dialog')
const path = (page) => new URL(page.url()).pathname
const waitForPath = (page, wanted) => page.waitForFunction((p) => location.pathname === p, wanted, WAIT)
const nativeCalls = (page) => page.evaluate(() => window.__MORVANE_FAKE__.nativeCalls.map((c) => c.name))
/** A tap outside leaves the dialog open, and the page stays on the splash. */
async function holdsTheSplash(page, dialog) {
  await page.mouse.click(5, 5)
  await page.waitForTimeout(400)
  assert.equal(await dialog.count(), 1)
  assert.equal(path(page), '/splash')
}
const shellCalls = (page, command) =>
  page.evaluate((name) => window.__MORVANE_FAKE__.calls.filter((c) => c.command === name).map((c) => c.args), command)

describe('start-up chain and upgrade', () => {
  const suite = servicePageSuite()
  let service
  let run
  before(() => (service = suite.service))
  const open = (options) => suite.open(options).then((r) => (run = r))

  /** The statement of a first start is confirmed; the chain then goes on. */
  const confirmStatement = async (page) => {
    await commonDialog(page).getByText('I understand').click(WAIT)
  }

  /** Starts the client, puts the statement away and confirms the upgrade dialog it meets. */
  const startUpgrade = async () => {
    const { page } = await open()
    await confirmStatement(page)
    const dialog = upgradeDialog(page)
    await dialog.waitFor(WAIT)
    const texts = await watchConfirmTexts(page)
    await dialog.locator('.upgrade-dialog__confirm').click()
    return { page, dialog, texts }
  }

  /** A newer version on the service for Linux; its installer addresses are given or the seeded one. */
  const newerVersion = async (fields) => {
    const files = await service.control('GET', '/files')
    const installer = files.find((f) => f.name === 'installer/morvane-setup.bin')
    await service.control('PATCH', '/world', {
      serverConfig: {
        version: {
          linux: {
            versionName: '9.1.0',
            must: false,
            downloadUrls: [installer.url],
            content: 'Faster start.',
            ...fields,
          },
        },
      },
    })
    return installer.url
  }

  it('ends on /main: discovery, configuration and activation in order, the cache opened, the holders stored', async () => {
    await service.control('POST', '/faults', { path: '/server-config/primary', delayMs: 1500, times: 1 })
    const { page } = await open()
    await confirmStatement(page)
    await page.locator('.splash-view__slogan').waitFor(WAIT)
    await screenshot(page, 'splash')
    await waitForPath(page, '/main')
    const journal = await service.journal()
    const requests = journal.map((r) => `${r.method} ${r.path}`)
    // Once configured, the connection loads the server list and the rule files, the main screen
    // its notices, the home tab its banners (and their pictures) and the lottery its state, beside
    // activation.
    const loaders = (request) =>
      request === 'POST /api/hall/servers' ||
      request === 'POST /api/hall/notices' ||
      request === 'POST /api/hall/bannersV2' ||
      request === 'POST /api/hall/activity/lottery/desc' ||
      request.startsWith('GET /files/rules/') ||
      request.startsWith('GET /files/images/')
    assert.deepEqual(
      requests.filter((r) => !loaders(r)),
      ['GET /server-config/primary', 'POST /api/base/config', 'POST /api/base/activate'],
    )
    assert.ok(requests.indexOf('POST /api/hall/servers') > requests.indexOf('POST /api/base/config'))
    assert.deepEqual(
      journal.flatMap((r) => r.problems ?? []),
      [],
    )
    const sql = await shellCalls(page, 'plugin:sql|execute')
    assert.deepEqual(
      (await shellCalls(page, 'plugin:sql|load')).map((a) => a.db),
      ['sqlite:download.db'],
    )
    assert.ok(sql.some((a) => a.query.startsWith('CREATE TABLE IF NOT EXISTS record')))
    const keys = await page.evaluate(() => Object.keys(localStorage).sort())
    for (const key of [
      'common_installed_version',
      'data_center_api_config_6',
      'data_center_app_info',
      'data_center_app_setting_info',
      'data_center_server_config_1',
    ]) {
      assert.ok(keys.includes(key), `${key} is stored (${keys})`)
    }
    assert.ok((await nativeCalls(page)).includes('native::event::app::created'))
    assert.deepEqual(run.dialogs, [])
    assert.deepEqual(run.errors, [])
    await screenshot(page, 'main-after-start')
  })

  it('says a word while every configuration address keeps it waiting, and goes on when one answers', async () => {
    await service.control('POST', '/faults', { path: '/server-config/*', delayMs: 9000, times: 3 })
    const { page } = await open()
    await confirmStatement(page)
    const word = page.locator('.splash-view__waiting')
    await word.waitFor(WAIT)
    assert.equal(
      (await word.textContent()).trim(),
      'Still reaching the service. On a slow or blocked network this can take up to a minute.',
    )
    await screenshot(page, 'splash-long-wait')
    await waitForPath(page, '/main')
  })

  it('stops at the damaged-package dialog when the build identifier differs, and quits on confirm', async () => {
    const { page } = await open({ config: { platform: '000000000000' } })
    const dialog = commonDialog(page)
    await dialog.getByText('The installation package is damaged').waitFor(WAIT)
    assert.equal(await dialog.locator('.common-white-dialog__cancel').count(), 0)
    await screenshot(page, 'splash-package-damaged')
    await holdsTheSplash(page, dialog)
    assert.deepEqual(await service.journal(), [], 'no later task runs')
    await dialog.locator('.common-white-dialog__confirm').click()
    await page.waitForFunction(() =>
      window.__MORVANE_FAKE__.nativeCalls.some((c) => c.name === 'native::util::app::cleanAndExit'),
    )
  })

  it('offers the service button only from the second install failure on, and goes on after a retry', async () => {
    const { page } = await open({ setup: (fake) => fake.fail('fs|exists', 'Input/output error: /fake/install') })
    const dialog = commonDialog(page)
    await dialog.getByText('Installation failed').waitFor(WAIT)
    assert.equal(await dialog.locator('.common-white-dialog__cancel').count(), 0)
    await screenshot(page, 'splash-install-error-first')
    await dialog.locator('.common-white-dialog__confirm').click()
    await dialog.locator('.common-white-dialog__cancel').waitFor(WAIT)
    assert.equal(await dialog.count(), 1)
    await screenshot(page, 'splash-install-error-second')
    // The service button opens the official website and leaves the dialog open.
    await dialog.locator('.common-white-dialog__cancel').click()
    await page.waitForFunction(() => window.__MORVANE_FAKE__.countCalls('shell|open') === 1)
    assert.deepEqual(await shellCalls(page, 'shell|open'), [{ path: `${service.url}/pages/home` }])
    assert.equal(await dialog.count(), 1)
    await page.evaluate(() => window.__MORVANE_FAKE__.fail('fs|exists', undefined))
    await dialog.locator('.common-white-dialog__confirm').click()
    await confirmStatement(page)
    await waitForPath(page, '/main')
  })

  it('shows the statement once per day of the server clock', async () => {
    const day = Date.UTC(2031, 4, 6)
    const at = (ms) => async (page) => {
      await page.clock.install({ time: ms })
      await service.control('POST', '/clock', { now: ms })
    }
    const { page } = await open({ beforeLoad: at(day + 10 * 3_600_000) })
    await commonDialog(page).getByText('Welcome to Morvane').waitFor(WAIT)
    await screenshot(page, 'splash-statement')
    await confirmStatement(page)
    await waitForPath(page, '/main')

    const later = await run.restart({ beforeLoad: at(day + 23 * 3_600_000) })
    await waitForPath(later, '/main')
    assert.equal(await commonDialog(later).count(), 0)

    const nextDay = await run.restart({ beforeLoad: at(day + DAY + 1_800_000) })
    await commonDialog(nextDay).getByText('Welcome to Morvane').waitFor(WAIT)
  })

  it('keeps the splash behind a forced upgrade', async () => {
    await newerVersion({ must: true })
    const { page } = await open()
    await confirmStatement(page)
    const dialog = upgradeDialog(page)
    await dialog.getByText('V9.1.0').waitFor(WAIT)
    assert.equal(await dialog.locator('.upgrade-dialog__cancel').count(), 0)
    await screenshot(page, 'splash-upgrade-forced')
    await holdsTheSplash(page, dialog)
    assert.ok(!(await service.journal()).some((r) => r.path === '/api/base/config'))
  })

  it('opens the address dialog on five taps 900 ms apart, restarts the count after 1,000 ms, and asks only the typed address', async () => {
    const fault = await service.control('POST', '/faults', { path: '/api/base/config', status: 500 })
    const { page } = await open({ beforeLoad: (p) => p.clock.install() })
    await confirmStatement(page)
    const dialog = commonDialog(page)
    await dialog.getByText('Failed to obtain the configuration').waitFor(WAIT)
    await screenshot(page, 'splash-configure-error')
    await page.clock.pauseAt(Date.now() + 60_000)
    const title = dialog.locator('.common-white-dialog__title')
    const address = page.locator('.reload-config-dialog')
    const tap = async (gap) => {
      await page.clock.runFor(gap)
      await title.click()
    }
    for (const gap of [0, 900, 900, 900]) await tap(gap)
    await tap(1000) // the fifth tap comes too late: the count starts again at one
    for (const gap of [900, 900, 900]) await tap(gap)
    assert.equal(await address.count(), 0)
    await tap(900)
    await address.waitFor(WAIT)
    await page.clock.resume()
    assert.ok(await address.locator('.text-field-dialog__confirm').isDisabled())
    await screenshot(page, 'splash-reload-config')

    await service.control('DELETE', `/faults/${fault[0].id}`)
    const { serverConfigUrls } = await service.control('GET', '')
    const since = (await service.journal()).at(-1).seq
    await address.locator('.text-field-dialog__field').fill(serverConfigUrls[2])
    await address.locator('.text-field-dialog__confirm').click()
    await waitForPath(page, '/main')
    const asked = (await service.journal({ since })).filter((r) => r.path.startsWith('/server-config/'))
    assert.deepEqual(
      asked.map((r) => r.path),
      [new URL(serverConfigUrls[2]).pathname],
    )
  })

  it('shows the configuration retry once a non-forced upgrade asked by the configuration reply is put off', async () => {
    await service.control('POST', '/faults', { path: '/api/base/config', ret: 101, times: 1 })
    const { page } = await open()
    await confirmStatement(page)
    const upgrade = upgradeDialog(page)
    await upgrade.waitFor(WAIT)
    await screenshot(page, 'splash-upgrade')
    await upgrade.locator('.upgrade-dialog__cancel').click()
    const retry = commonDialog(page)
    await retry.getByText('Failed to obtain the configuration').waitFor(WAIT)
    await retry.locator('.common-white-dialog__confirm').click()
    await waitForPath(page, '/main')
  })

  it('downloads from the mirror that answers first, shows the progress, opens the installer and quits', async () => {
    const seeded = new URL(await newerVersion())
    const mirror = (n) => {
      const url = new URL(seeded)
      url.search = `?mirror=${n}&sha256=${seeded.searchParams.get('sha256')}`
      return url.toString()
    }
    await newerVersion({ downloadUrls: [mirror(1), mirror(2), mirror(3)] })
    await service.control('POST', '/faults', [
      { path: INSTALLER, method: 'HEAD', query: { mirror: '1' }, status: 500 },
      { path: INSTALLER, method: 'HEAD', query: { mirror: '3' }, delayMs: 3000 },
      { path: INSTALLER, method: 'GET', slow: { chunkBytes: 32768, chunkDelayMs: 60 } },
    ])
    const { page, texts } = await startUpgrade()
    await page.waitForFunction(
      () => window.__MORVANE_FAKE__.nativeCalls.some((c) => c.name === 'native::util::app::cleanAndExit'),
      undefined,
      WAIT,
    )
    const files = (await service.journal({ path: INSTALLER })).map((r) => `${r.method} ${r.query.mirror}`)
    assert.deepEqual(
      files.filter((f) => f.startsWith('GET')),
      ['GET 2'],
    )
    assert.deepEqual(files.filter((f) => f.startsWith('HEAD')).sort(), ['HEAD 1', 'HEAD 2', 'HEAD 3'])
    const opened = await shellCalls(page, 'shell|open')
    assert.equal(opened.length, 1)
    assert.match(opened[0].path, /^\/fake\/data\/download\/installer\/[0-9a-f]{32}\.bin$/)
    const seen = await texts()
    assert.equal(seen[0], '0%')
    assert.ok(
      seen.some((t) => /^[1-9]\d?%$/.test(t)),
      `a share between 0 and 100 % was shown: ${seen}`,
    )
    assert.equal(seen.at(-1), 'Install')
  })

  it('ends the download of an upgrade a newer one replaces: the transfer stops and leaves no file', async () => {
    const { page } = await open()
    await confirmStatement(page)
    await waitForPath(page, '/main')
    const files = await service.control('GET', '/files')
    const url = files.find((f) => f.name === 'installer/morvane-setup.bin').url
    const version = (versionName) => ({ versionName, must: false, downloadUrls: [url], content: 'Faster start.' })
    // Any reply may ask for an upgrade: here the notices, loaded again when the window gains the focus.
    const askUpgrade = async (versionName) => {
      await service.control('POST', '/faults', {
        path: '/api/hall/notices',
        ret: 101,
        data: version(versionName),
        times: 1,
      })
      await page.evaluate(() => {
        window.__MORVANE_FAKE__.emit('window://blur', null)
        window.__MORVANE_FAKE__.emit('window://focus', null)
      })
      await upgradeDialog(page).getByText(`V${versionName}`).waitFor(WAIT)
    }
    await service.control('POST', '/faults', {
      path: INSTALLER,
      method: 'GET',
      slow: { chunkBytes: 8192, chunkDelayMs: 250 },
    })
    await askUpgrade('9.1.0')
    const dialog = upgradeDialog(page)
    await dialog.locator('.upgrade-dialog__confirm').click()
    // Downloading: a share on the button, and "Later" still there to put it off.
    await page.waitForFunction(
      () => /^[1-9]\d?%$/.test(document.querySelector('.upgrade-dialog__confirm')?.textContent.trim() ?? ''),
      undefined,
      WAIT,
    )
    assert.equal(await dialog.locator('.upgrade-dialog__cancel').count(), 1)
    await screenshot(page, 'upgrade-downloading')

    await askUpgrade('9.2.0')
    assert.equal(await dialog.getByText('V9.1.0').count(), 0)
    const installers = await page.waitForFunction(
      (name) => {
        const carried = window.__morvaneDownloads.filter((d) => d.url.includes(name))
        return carried.every((d) => d.ended) && carried
      },
      INSTALLER,
      WAIT,
    )
    const [first, ...others] = await installers.jsonValue()
    assert.deepEqual(others, [])
    assert.equal(first.ended, 'The download was cancelled')
    assert.equal(await page.evaluate((p) => window.__MORVANE_FAKE__.readFile(p), first.path), undefined)
    assert.deepEqual(
      (await page.evaluate(() => window.__MORVANE_FAKE__.nativeCalls))
        .filter((c) => c.name === 'native::core::download::cancel')
        .map((c) => c.param),
      [first.path],
    )
    // The newer one starts from its first step.
    assert.equal((await dialog.locator('.upgrade-dialog__confirm').textContent()).trim(), 'Update now')
    await screenshot(page, 'upgrade-replaced')

    // "Later" while the newer one downloads: the dialog closes, and its transfer ends leaving no file.
    await dialog.locator('.upgrade-dialog__confirm').click()
    await page.waitForFunction(
      (name) => window.__morvaneDownloads.filter((d) => d.url.includes(name)).length === 2,
      INSTALLER,
      WAIT,
    )
    await dialog.locator('.upgrade-dialog__cancel').click()
    await dialog.waitFor({ ...WAIT, state: 'detached' })
    const putOff = await page.waitForFunction(
      (name) => {
        const download = window.__morvaneDownloads.filter((d) => d.url.includes(name))[1]
        return download?.ended && download
      },
      INSTALLER,
      WAIT,
    )
    const later = await putOff.jsonValue()
    assert.equal(later.ended, 'The download was cancelled')
    assert.equal(await page.evaluate((p) => window.__MORVANE_FAKE__.readFile(p), later.path), undefined)
  })

  it('keeps "0%" while a download without Content-Length runs', async () => {
    await newerVersion()
    await service.control('POST', '/faults', {
      path: INSTALLER,
      method: 'GET',
      slow: { chunkBytes: 32768, chunkDelayMs: 60, noLength: true },
    })
    const { page, dialog, texts } = await startUpgrade()
    await dialog.getByText('0%').waitFor(WAIT)
    await screenshot(page, 'splash-upgrade-downloading')
    await page.waitForFunction(() => window.__MORVANE_FAKE__.countCalls('shell|open') === 1, undefined, WAIT)
    assert.deepEqual(await texts(), ['0%', 'Install'])
  })
})

/** Every text the upgrade dialog's confirm button shows from now on, in order. */
async function watchConfirmTexts(page) {
  await page.evaluate(() => {
    const seen = []
    window.__confirmTexts = seen
    const button = document.querySelector('.upgrade-dialog__confirm')
    new MutationObserver(() => {
      const text = button.textContent.trim()
      if (seen.at(-1) !== text) seen.push(text)
    }).observe(button, { childList: true, characterData: true, subtree: true })
  })
  return () => page.evaluate(() => window.__confirmTexts)
}
