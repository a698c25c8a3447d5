import { afterEach, describe, expect, it, vi } from 'vitest'
import { HybridManager } from '@/bridge/HybridManager'
import { I18nString } from '@/i18n'
import { NativeMethods } from '@/bridge/methods'
import { DELAY_REPORT_GATHER_MS } from '@/bridge/stateReports'
import { connectionDelegate, reportConnectionState } from '@/features/connection/nativeSide'
import { Route } from '@/records/enums'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import { StorageKeys } from '@/state/keys'
import { createFakeShell } from '@/shell/fake'
import { connectionWorld, serverList, USER } from '../../support/connectionWorld'

afterEach(() => HybridManager.reset())

/** The fake's answers arrive on later turns of the event loop. */
async function flush(turns = 20): Promise<void> {
  for (let i = 0; i < turns; i++) await new Promise((resolve) => setTimeout(resolve, 0))
}

const JSON_ANSWERS: Record<string, unknown> = {
  'native::clash::config::isConfigValid': true,
  'native::core::net::delayTest': 300,
  'native::clash::feat::getRunningConfig': JSON.stringify({}),
}

/** The connection behind the real bridge: the tray's calls arrive as the native side sends them. */
async function tray() {
  const { shell, fake } = createFakeShell()
  const hybrid = HybridManager.create(shell)
  await hybrid.init()
  for (const name of Object.values(NativeMethods)) fake.addNative(name, () => JSON_ANSWERS[name])
  const world = connectionWorld({
    native: hybrid,
    entries: { [StorageKeys.servers]: JSON.stringify(serverList(Route.OUT)) },
  })
  world.signIn.logined = true
  world.start()
  const confirmLogin = vi.fn()
  hybrid.setDelegate({
    ...connectionDelegate({
      serverTime: () => world.clock.server,
      isSignedIn: () => world.signIn.logined,
      toastInfo: world.outside.feedback.toastInfo,
    }),
    isLoggedIn: () => world.signIn.logined,
    confirmLogin,
  } as Parameters<HybridManager['setDelegate']>[0])
  reportConnectionState(hybrid)
  let openGate: (event: { to: { name?: unknown } }) => void = () => undefined
  hybrid.watchRoutes({ onAfterRoute: (listener) => ((openGate = listener), () => undefined) })
  openGate({ to: { name: 'MainView' } })
  await flush()
  fake.nativeCalls.length = 0
  const sent = (name: string) => fake.nativeCalls.filter((c) => c.name === name).map((c) => c.param)
  return { fake, world, sent, confirmLogin, call: (name: string, param?: unknown) => fake.callApp(name, param) }
}

describe('the tray reaching the connection', () => {
  it('reads the display list and selects a server from it', async () => {
    const { call, sent } = await tray()
    const list = JSON.parse((await call('app::server::getServers')).data as string)
    expect(list.labels.map((l: { code: string }) => l.code)).toEqual(['none', 'netflix', 'chatgpt'])
    const node = { displayName: 'HK 01', name: 'HK 01', status: 2, nationName: 'hk' }
    expect(await call('app::server::activeServer', JSON.stringify({ node, labelCode: 'netflix' }))).toEqual({
      callbackId: 2,
    })
    expect(sent('native::clash::feat::changeProxy').slice(-1)).toEqual([
      JSON.stringify({ group: 'PROXY', name: 'HK 01' }),
    ])
    const active = JSON.parse((await call('app::server::getActiveServer')).data as string)
    expect(active).toMatchObject({ label: { code: 'netflix' }, node })
    await flush() // reports go in tasks of their own
    expect(JSON.parse(sent('native::event::server::activeChanged').at(-1) as string)).toEqual(active)
  })

  it.each([
    ['a locked node offers the VIP plans', true, { vipDialog: true }],
    ['signed out, the sign-in comes first', false, { login: true }],
  ] as const)('follows the server list: %s instead of selecting it', async (_case, signedIn, shown) => {
    const { call, sent, world, confirmLogin } = await tray()
    world.signIn.logined = signedIn
    const node = { displayName: 'HK 03', name: 'HK 03', status: 0 }
    await call('app::server::activeServer', JSON.stringify({ node, labelCode: 'none' }))
    expect(world.dialogs.map((d) => d.shown)).toEqual('vipDialog' in shown ? [true] : [])
    expect(confirmLogin).toHaveBeenCalledTimes('login' in shown ? 1 : 0)
    expect(sent('native::clash::feat::changeProxy')).toEqual([])
  })

  it('starts the core after the connect checks, and reports it', async () => {
    const { call, sent } = await tray()
    AccountInfoProxy.getInstance().setData(AccountInfoProxy.fromInfo(USER))
    expect(await call('app::clash::state::startClash')).toEqual({ callbackId: 1 })
    expect((await call('app::clash::state::isClashStarted')).data).toBe(true)
    await flush()
    expect(sent('native::event::clash::startedChanged')).toEqual([true])
  })

  it.each([
    ['signed out', { signedIn: false }, { login: true }],
    ['no account record', { signedIn: true }, { toast: 'home_connect_error_account_info_null' }],
    ['a time plan run out', { signedIn: true, expired: true }, { dialog: 'home_connect_error_vip_expire' }],
  ] as const)('refuses a connect as the home switch does: %s', async (_case, given, shown) => {
    const { call, world, confirmLogin, sent } = await tray()
    world.signIn.logined = given.signedIn
    if ('expired' in given) {
      const expired = { ...USER, expire_time_v2: world.clock.server - 1 }
      AccountInfoProxy.getInstance().setData(AccountInfoProxy.fromInfo(expired))
    }
    expect(await call('app::clash::state::startClash')).toEqual({ callbackId: 1 })
    expect(confirmLogin).toHaveBeenCalledTimes('login' in shown ? 1 : 0)
    expect(world.outside.feedback.toastInfo.mock.calls).toEqual('toast' in shown ? [[I18nString(shown.toast)]] : [])
    // The invalid-plan dialog offers the shop.
    expect(world.outside.confirm.mock.calls).toEqual('dialog' in shown ? [[I18nString(shown.dialog), 'home_shop']] : [])
    await flush()
    expect(sent('native::event::clash::startedChanged')).toEqual([])
  })

  it('changes the mode and reports it', async () => {
    const { call, sent } = await tray()
    await call('app::clash::feat::setMode', 'rule')
    expect((await call('app::clash::feat::getMode')).data).toBe('rule')
    await flush()
    expect(sent('native::event::clash::modeChanged')).toEqual(['rule'])
  })

  it('runs the delay tests and answers a node delay', async () => {
    const { call, sent } = await tray()
    await call('app::core::delayTestAll')
    await flush()
    expect((await call('app::core::getNodeDelay', 'HK 01')).data).toBe(50)
    expect(sent('native::event::core::nodeDelayReset')).toHaveLength(1)
    // Delay reports are gathered for a moment before they go.
    await new Promise((resolve) => setTimeout(resolve, DELAY_REPORT_GATHER_MS))
    await flush()
    expect(sent('native::event::core::nodeDelayChanged')).toContain(JSON.stringify({ name: 'HK 01', delay: 50 }))
  })

  it('selects the stored server again when the core says it started', async () => {
    const { call, sent } = await tray()
    await call('app::event::clash::startRunning')
    await flush()
    expect(sent('native::clash::feat::changeProxy')).toEqual([
      JSON.stringify({ group: 'GLOBAL', name: 'PROXY' }),
      JSON.stringify({ group: 'PROXY', name: 'PROXY-url-test' }),
    ])
  })
})
