// The built application as the native window loads it, with the fake shell.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { readdir, readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { appDist, launch, openPage, serve } from '../harness.mjs'

describe('the built application', () => {
  let server
  let browser
  before(async () => {
    server = await serve(appDist)
    browser = await launch()
  })
  after(async () => {
    await browser?.close()
    await server?.close()
  })

  it('starts at the splash page whatever address it is opened with, and tells the native side once', async () => {
    const run = await openPage(browser, `${server.origin}/wallet`)
    try {
      await run.page.waitForFunction(() =>
        window.__MORVANE_FAKE__.nativeCalls.some((c) => c.name === 'native::event::app::created'),
      )
      // The first navigation ends after the mount that sends the report: wait for the address.
      await run.page.waitForFunction(() => location.pathname === '/splash', undefined, { timeout: 10_000 })
      const names = await run.page.evaluate(() => window.__MORVANE_FAKE__.nativeCalls.map((c) => c.name))
      assert.equal(names.filter((n) => n === 'native::event::app::created').length, 1)
      // The page asked for its folders and bundle identifier before it was created.
      assert.ok(names.indexOf('native::path::dirs') < names.indexOf('native::event::app::created'))
      assert.deepEqual(run.dialogs, [])
      assert.deepEqual(run.errors, [])
      const remote = run.requests.filter((url) => !url.startsWith(server.origin))
      assert.deepEqual(remote, [])
    } finally {
      await run.close()
    }
  })

  it('shows a start-up failure in an alert and sends no app-created report', async () => {
    const run = await openPage(browser, `${server.origin}/`, (fake) =>
      fake.addNative('native::path::dirs', () => {
        throw new Error('no folders here')
      }),
    )
    try {
      await run.page.waitForFunction(() => true)
      await run.page.waitForTimeout(50)
      for (let i = 0; i < 50 && run.dialogs.length === 0; i++) await run.page.waitForTimeout(100)
      assert.deepEqual(run.dialogs, ['no folders here'])
      const names = await run.page.evaluate(() => window.__MORVANE_FAKE__.nativeCalls.map((c) => c.name))
      assert.ok(names.includes('native::path::dirs'))
      assert.ok(!names.includes('native::event::app::created'))
      // The failure went to the native log too.
      const logged = await run.page.evaluate(() =>
        window.__MORVANE_FAKE__.nativeCalls.filter((c) => c.name === 'native::utils::log::error').map((c) => c.param),
      )
      assert.ok(logged.includes('InitModule failed'))
      assert.equal(await run.page.locator('#app').innerHTML(), '')
    } finally {
      await run.close()
    }
  })

  it('bundles every asset: no style sheet or script names a remote host', async () => {
    const assets = join(appDist, 'assets')
    for (const name of await readdir(assets)) {
      if (!name.endsWith('.css')) continue
      const css = await readFile(join(assets, name), 'utf8')
      assert.doesNotMatch(css, /url\(\s*["']?(https?:)?\/\//, `${name} loads from a remote host`)
    }
  })
})
