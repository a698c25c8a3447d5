// The connection of the built application against the fake service: what a signed-in start sends
// to the native side (the core's configuration, the server selection, the tray's reports).
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { appDist, launch, nativeParams, serve } from '../harness.mjs'
import { openWithService, screenshot, startService } from '../service.mjs'

const WAIT = { timeout: 30_000 }

describe('the connection against the service', () => {
  let server
  let browser
  let service

  before(async () => {
    ;[server, browser, service] = await Promise.all([serve(appDist), launch(), startService()])
  })
  after(async () => {
    await browser?.close()
    await server?.close()
    await service?.stop()
  })

  it("gives the core the signed-in user's servers and downloaded rule file, and selects a server", async () => {
    const { token } = await service.control('POST', '/tokens', { user_id: 1001 })
    const run = await openWithService(browser, `${server.origin}/`, service, {
      beforeLoad: (page) => page.addInitScript((t) => localStorage.setItem('data_center_token', t), token),
    })
    const { page } = run
    try {
      await page.locator('.common-white-dialog').getByText('I understand').click(WAIT)
      await page.waitForFunction(
        () =>
          window.__MORVANE_FAKE__.nativeCalls.some(
            (c) => c.name === 'native::clash::config::updateConfig' && c.param.includes('/fake/data/download/'),
          ),
        null,
        WAIT,
      )
      const configs = await nativeParams(page, 'native::clash::config::updateConfig')
      const last = configs.at(-1)
      assert.deepEqual(
        { route: last.route, enhancedMode: last.enhancedMode, enableTun: last.enableTun, apiServer: last.apiServer },
        { route: 0, enhancedMode: 'fake-ip', enableTun: false, apiServer: service.url },
      )
      // Alice's plan class leaves the VIP node locked; every field the service sent is passed on.
      assert.deepEqual(
        last.servers.nodes.map((n) => [n.name, n.node_status, n.available]),
        [
          ['HK Socks 01', 2, true],
          ['JP Http 02', 2, true],
          ['US VIP 03', 0, true],
        ],
      )
      // Not signed in as a black-listed user, in global mode: the service's global rule file.
      assert.match(last.rulePath, /^\/fake\/data\/download\/file\/[0-9a-f]{32}\.yaml$/)
      const files = await service.journal({ prefix: '/files/rules/' })
      assert.ok(files.some((r) => r.path === '/files/rules/global.yaml'))

      await page.waitForFunction(
        () => window.__MORVANE_FAKE__.nativeCalls.some((c) => c.name === 'native::event::core::nodeDelayChanged'),
        null,
        WAIT,
      )
      const selections = await nativeParams(page, 'native::clash::feat::changeProxy')
      assert.deepEqual(selections.slice(0, 2), [
        { group: 'GLOBAL', name: 'PROXY' },
        { group: 'PROXY', name: 'PROXY-url-test' },
      ])
      const list = (await nativeParams(page, 'native::event::server::changed')).at(-1)
      assert.deepEqual(
        list.labels.map((l) => l.code),
        ['none', 'netflix', 'chatgpt'],
      )
      const active = (await nativeParams(page, 'native::event::server::activeChanged')).at(-1)
      assert.deepEqual(active.node, { displayName: 'Auto Select', name: 'PROXY-url-test', status: 2 })
      const delays = await nativeParams(page, 'native::core::net::delayTest')
      assert.deepEqual(
        delays.map((d) => [d.name, d.url, d.timeout]),
        [
          ['HK Socks 01', `${service.url}/generate_204`, 5000],
          ['JP Http 02', `${service.url}/generate_204`, 5000],
        ],
      )

      const journal = await service.journal({ method: 'POST' })
      const servers = journal.filter((r) => r.path === '/api/hall/servers')
      assert.ok(servers.length >= 1)
      assert.equal(servers[0].form.route, '0')
      assert.equal(servers[0].headers.authorization, token)
      assert.ok(journal.some((r) => r.path === '/api/user/info'))
      assert.deepEqual(
        journal.flatMap((r) => r.problems ?? []),
        [],
      )
      assert.deepEqual(run.errors, [])
      assert.deepEqual(run.dialogs, [])
      await screenshot(page, 'connection-signed-in-start')
    } finally {
      await run.close()
    }
  })
})
