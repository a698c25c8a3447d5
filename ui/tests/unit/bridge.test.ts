import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { HybridBridge } from '@/bridge/HybridBridge'
import { HybridManager } from '@/bridge/HybridManager'
import type { HybridPageDelegate } from '@/bridge/HybridPageDelegate'
import { createFakeShell, FakePageApi } from '@/shell/fake'
import { Emitter } from '@/core/util/Emitter'
import { wireStateReports } from '@/bridge/stateReports'

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

async function bridgeOverFake() {
  const { shell, fake } = createFakeShell()
  const bridge = new HybridBridge(shell)
  await bridge.init()
  return { bridge, fake }
}

describe('HybridBridge calls to the native side', () => {
  it('numbers calls from 1 and leaves an absent param out of the wrapper', async () => {
    const { bridge, fake } = await bridgeOverFake()
    fake.addNative('native::a', () => undefined).addNative('native::b', (p) => p)
    await bridge.callNative('native::a')
    await bridge.callNative('native::b', 'x')
    expect(fake.nativeCalls).toEqual([
      { callbackId: 1, name: 'native::a' },
      { callbackId: 2, name: 'native::b', param: 'x' },
    ])
  })

  it('routes progress and answers to the caller that waits for that id', async () => {
    const { bridge, fake } = await bridgeOverFake()
    const first: unknown[] = []
    const second: unknown[] = []
    const a = bridge.callNative('native::a', undefined, (p) => first.push(p))
    const b = bridge.callNative('native::b', undefined, (p) => second.push(p))
    fake.emit('js_progress', JSON.stringify({ callbackId: 2, progress: 'b1' }))
    fake.emit('js_progress', JSON.stringify({ callbackId: 1, progress: 'a1' }))
    fake.emit('js_callback', JSON.stringify({ callbackId: 2, data: 5 }))
    fake.emit('js_callback', JSON.stringify({ callbackId: 1, error: 'broken' }))
    await expect(b).resolves.toBe(5)
    await expect(a).rejects.toBe('broken')
    expect(first).toEqual(['a1'])
    expect(second).toEqual(['b1'])
  })

  it('ignores progress for an answered id and answers for unknown ids', async () => {
    const { bridge, fake } = await bridgeOverFake()
    const progress = vi.fn()
    const call = bridge.callNative('native::a', undefined, progress)
    fake.emit('js_callback', JSON.stringify({ callbackId: 1 }))
    await expect(call).resolves.toBeUndefined()
    fake.emit('js_progress', JSON.stringify({ callbackId: 1, progress: 'late' }))
    fake.emit('js_callback', JSON.stringify({ callbackId: 99, data: 1 }))
    fake.emit('js_callback', 'not json')
    expect(progress).not.toHaveBeenCalled()
  })

  it('fails the call with the invoke failure and logs it to the console with secrets masked', async () => {
    const { bridge, fake } = await bridgeOverFake()
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => undefined)
    fake.fail('js_interface', 'refused')
    const param = JSON.stringify({ url: 'https://up', token: 'tok-123', key: 'k' })
    await expect(bridge.callNative('native::core::log::uploadLogs', param)).rejects.toBe('refused')
    const logged = console.mock.calls.flat().join(' ')
    expect(logged).toContain('invoke native method failed. name: native::core::log::uploadLogs, param: ')
    expect(logged).not.toContain('tok-123')
    expect(logged).toContain('refused')
    // The failed entry is gone: a late answer for its id changes nothing.
    fake.emit('js_callback', JSON.stringify({ callbackId: 1, data: 'late' }))
  })

  it('answers "Method not found" for a name it never registered', async () => {
    const { fake } = await bridgeOverFake()
    expect(await fake.callApp('app::nobody')).toEqual({ callbackId: 1, error: 'Method not found' })
  })

  const outcomes: { name: string; handler: () => unknown; answer: object }[] = [
    { name: 'undefined', handler: () => undefined, answer: {} },
    { name: 'null', handler: () => null, answer: {} },
    { name: 'value', handler: () => 42, answer: { data: 42 } },
    { name: 'false', handler: () => false, answer: { data: false } },
    { name: 'promise', handler: () => Promise.resolve('later'), answer: { data: 'later' } },
    { name: 'promise of null', handler: () => Promise.resolve(null), answer: {} },
    {
      name: 'throw',
      handler: () => {
        throw new Error('bad')
      },
      answer: { error: 'bad' },
    },
    {
      name: 'thrown text',
      handler: () => {
        throw 'plain'
      },
      answer: { error: 'plain' },
    },
    { name: 'rejection', handler: () => Promise.reject(new Error('async bad')), answer: { error: 'async bad' } },
    { name: 'rejection with a number', handler: () => Promise.reject(7), answer: { error: '7' } },
  ]

  it.each(outcomes)('answers a handler outcome: $name', async ({ handler, answer }) => {
    const { bridge, fake } = await bridgeOverFake()
    bridge.registerNative('app::m', handler)
    expect(await fake.callApp('app::m')).toEqual({ callbackId: 1, ...answer })
  })

  it('hands the handler the param, and no param for null', async () => {
    const { bridge, fake } = await bridgeOverFake()
    const seen: unknown[] = []
    bridge.registerNative('app::m', (p) => void seen.push(p))
    await fake.callApp('app::m', true)
    await fake.callApp('app::m')
    expect(seen).toEqual([true, undefined])
  })
})

class RecordingPage implements HybridPageDelegate {
  calls: string[] = []
  loggedIn = true
  account: ReturnType<HybridPageDelegate['getAccount']> = {
    billingType: 'TIME',
    timeUsedUp: false,
    trafficUsedUp: false,
  }
  getMode = () => 'rule'
  setMode = (mode: string) => void this.calls.push(`setMode ${mode}`)
  getServers = () => ({ labels: [] })
  getActiveServer = () => undefined
  activeServer = async (s: { labelCode: string; name: string }) =>
    void this.calls.push(`active ${s.labelCode}/${s.name}`)
  isClashStarted = () => false
  startClash = async () => void this.calls.push('start')
  stopClash = async () => void this.calls.push('stop')
  getEnableTun = () => true
  setEnableTun = async (flag: boolean) => void this.calls.push(`tun ${flag}`)
  getNodeDelay = (name: string) => (name === 'known' ? 120 : undefined)
  delayTestAll = () => void this.calls.push('delayTestAll')
  isLoggedIn = () => this.loggedIn
  confirmLogin = () => void this.calls.push('confirmLogin')
  getAccount = () => this.account
  showVipDialog = () => void this.calls.push('vip')
  showInvalidDialog = (key: string) => void this.calls.push(`invalid ${key}`)
  toast = (key: string) => void this.calls.push(`toast ${key}`)
}

describe('HybridManager', () => {
  let fake: FakePageApi
  let manager: HybridManager
  let page: RecordingPage
  let routes: Emitter<{ AfterRoute: { to: { name?: unknown } } }>

  const openGate = () => routes.emit('AfterRoute', { to: { name: 'MainView' } })

  beforeEach(async () => {
    const created = createFakeShell()
    fake = created.fake
    manager = HybridManager.create(created.shell)
    await manager.init()
    page = new RecordingPage()
    manager.setDelegate(page)
    manager.setErrorLogger((text) => page.calls.push(`log ${text}`))
    routes = new Emitter()
    manager.watchRoutes({
      onAfterRoute: (listener) => {
        routes.on('AfterRoute', listener)
        return () => routes.off('AfterRoute', listener)
      },
    })
  })

  afterEach(() => HybridManager.reset())

  it('opens the gate once, on the first arrival at MainView, and stops listening', () => {
    routes.emit('AfterRoute', { to: { name: 'SplashView' } })
    expect(manager.isMainViewReached).toBe(false)
    openGate()
    expect(manager.isMainViewReached).toBe(true)
    expect(routes.listenerCount('AfterRoute')).toBe(0)
  })

  const kindChecks: { name: string; run: (m: HybridManager) => Promise<unknown>; answer: unknown; error?: string }[] = [
    {
      name: 'isClashConfigValid answered with a text',
      run: (m) => m.isClashConfigValid(),
      answer: 'true',
      error:
        'Hybrid return type error. Method name: native::clash::config::isConfigValid, expect type: boolean, got: string',
    },
    {
      name: 'delayTest answered with nothing',
      run: (m) => m.delayTest('n', 'u', 1000),
      answer: undefined,
      error: 'Hybrid return type error. Method name: native::core::net::delayTest, expect type: number, got: undefined',
    },
    {
      name: 'getAppBundleIdentifier answered with a number',
      run: (m) => m.getAppBundleIdentifier(),
      answer: 5,
      error:
        'Hybrid return type error. Method name: native::app::info::bundleIdentifier, expect type: string, got: number',
    },
    { name: 'delayTest answered with a number', run: (m) => m.delayTest('n', 'u', 1000), answer: 88 },
    {
      name: 'getRunningConfig without tun',
      run: (m) => m.getRunningConfig(),
      answer: JSON.stringify({ mode: 'rule' }),
    },
    {
      name: 'getRunningConfig with a valid tun',
      run: (m) => m.getRunningConfig(),
      answer: JSON.stringify({
        tun: {
          enable: true,
          stack: 'gvisor',
          'dns-hijack': ['any:53'],
          'auto-route': true,
          'auto-detect-interface': true,
        },
      }),
    },
    {
      name: 'getRunningConfig whose tun.enable is a text',
      run: (m) => m.getRunningConfig(),
      answer: JSON.stringify({
        tun: { enable: 'yes', stack: 'gvisor', 'auto-route': true, 'auto-detect-interface': true },
      }),
      error: 'Not valid config',
    },
    {
      name: 'getDirs answered with a boolean',
      run: (m) => m.getDirs(),
      answer: true,
      error: 'Hybrid return type error. Method name: native::path::dirs, expect type: string, got: boolean',
    },
  ]

  it.each(kindChecks)('checks the answer kind: $name', async ({ run, answer, error }) => {
    fake
      .addNative('native::clash::config::isConfigValid', () => answer)
      .addNative('native::core::net::delayTest', () => answer)
      .addNative('native::app::info::bundleIdentifier', () => answer)
      .addNative('native::clash::feat::getRunningConfig', () => answer)
      .addNative('native::path::dirs', () => answer)
    if (error) await expect(run(manager)).rejects.toThrow(error)
    else await expect(run(manager)).resolves.toBeDefined()
  })

  it('parses progress texts and logs progress of another kind', async () => {
    fake.addNative('native::core::download::download', (_p, progress) => {
      progress(JSON.stringify({ loaded: 1, total: 4 }))
      progress(3)
      return undefined
    })
    const seen: unknown[] = []
    await manager.download('https://x/a.yaml', undefined, '/tmp/a.yaml', (p) => seen.push(p))
    expect(seen).toEqual([{ loaded: 1, total: 4 }])
    expect(page.calls).toEqual([
      'log Hybrid progress type error. Method name: native::core::download::download, expect type: string, got: number',
    ])
    expect(JSON.parse(String(fake.nativeCalls.at(-1)?.param))).toEqual({ url: 'https://x/a.yaml', path: '/tmp/a.yaml' })
  })

  it('sends the typed params the native side reads', async () => {
    fake.addNative('native::utils::string::bytes2String', () => 'hi')
    fake.addNative('native::utils::string::string2bytes', () => '[104,105]')
    fake.addNative('native::event::server::activeChanged', () => undefined)
    await manager.bytes2String(new Uint8Array([104, 105]))
    expect(await manager.string2bytes('hi')).toEqual(new Uint8Array([104, 105]))
    await manager.notifyActiveServerChanged(undefined)
    await manager.notifyActiveServerChanged({ label: 'l', node: 'n' })
    expect(fake.nativeCalls.map((c) => c.param)).toEqual(['[104,105]', 'hi', undefined, '{"label":"l","node":"n"}'])
  })

  type Case = { name: string; method: string; param?: unknown; gate: boolean; answer: object; calls?: string[] }
  const handlerCases: Case[] = [
    {
      name: 'setMode with "direct" fails even before the main view',
      method: 'app::clash::feat::setMode',
      param: 'direct',
      gate: false,
      answer: { error: 'Wrong param value. Expect: global or rule, get: direct' },
    },
    {
      name: 'setMode with a number fails the kind check',
      method: 'app::clash::feat::setMode',
      param: 3,
      gate: false,
      answer: { error: 'Wrong param type. Expect: string, get: number' },
    },
    {
      name: 'setMode before the main view does nothing',
      method: 'app::clash::feat::setMode',
      param: 'global',
      gate: false,
      answer: {},
      calls: [],
    },
    {
      name: 'setMode after the main view',
      method: 'app::clash::feat::setMode',
      param: 'global',
      gate: true,
      answer: {},
      calls: ['setMode global'],
    },
    {
      name: 'startClash before the main view starts nothing',
      method: 'app::clash::state::startClash',
      gate: false,
      answer: {},
      calls: [],
    },
    {
      name: 'startClash after the main view',
      method: 'app::clash::state::startClash',
      gate: true,
      answer: {},
      calls: ['start'],
    },
    {
      name: 'setEnableTun with a text before the main view answers without error',
      method: 'app::clash::setEnableTun',
      param: 'yes',
      gate: false,
      answer: {},
      calls: [],
    },
    {
      name: 'setEnableTun with a text after the main view fails',
      method: 'app::clash::setEnableTun',
      param: 'yes',
      gate: true,
      answer: { error: 'Wrong param type. Expect: boolean, get: string' },
    },
    {
      name: 'setEnableTun after the main view',
      method: 'app::clash::setEnableTun',
      param: false,
      gate: true,
      answer: {},
      calls: ['tun false'],
    },
    {
      name: 'getNodeDelay of a known node',
      method: 'app::core::getNodeDelay',
      param: 'known',
      gate: true,
      answer: { data: 120 },
    },
    {
      name: 'getNodeDelay of an unknown node',
      method: 'app::core::getNodeDelay',
      param: 'other',
      gate: true,
      answer: {},
    },
    {
      name: 'getNodeDelay before the main view',
      method: 'app::core::getNodeDelay',
      param: 'known',
      gate: false,
      answer: {},
    },
    { name: 'getMode is not gated', method: 'app::clash::feat::getMode', gate: false, answer: { data: 'rule' } },
    { name: 'getEnableTun is not gated', method: 'app::clash::getEnableTun', gate: false, answer: { data: true } },
    {
      name: 'getServers answers JSON text',
      method: 'app::server::getServers',
      gate: false,
      answer: { data: '{"labels":[]}' },
    },
    { name: 'getActiveServer with none chosen', method: 'app::server::getActiveServer', gate: false, answer: {} },
    {
      name: 'delayTestAll before the main view',
      method: 'app::core::delayTestAll',
      gate: false,
      answer: {},
      calls: [],
    },
    {
      name: 'stopClash after the main view',
      method: 'app::clash::state::stopClash',
      gate: true,
      answer: {},
      calls: ['stop'],
    },
    {
      name: 'activeServer with an invalid record',
      method: 'app::server::activeServer',
      param: JSON.stringify({ node: { displayName: 'A', name: 'a', status: 9 }, labelCode: 'hk' }),
      gate: false,
      answer: { error: 'Not valid server' },
    },
    {
      name: 'activeServer with a null icon (optional fields accept null)',
      method: 'app::server::activeServer',
      param: JSON.stringify({ node: { icon: null, displayName: 'A', name: 'a', status: 2 }, labelCode: 'hk' }),
      gate: true,
      answer: {},
      calls: ['active hk/a'],
    },
    {
      name: 'activeServer of a locked node shows the VIP dialog',
      method: 'app::server::activeServer',
      param: JSON.stringify({ node: { displayName: 'A', name: 'a', status: 0 }, labelCode: 'hk' }),
      gate: true,
      answer: {},
      calls: ['vip'],
    },
  ]

  it.each(handlerCases)('app handler: $name', async ({ method, param, gate, answer, calls }) => {
    if (gate) openGate()
    const reply = await fake.callApp(method, param)
    expect(reply).toEqual({ callbackId: 1, ...answer })
    if (calls) expect(page.calls).toEqual(calls)
  })

  it('answers a text that is not JSON with the parser error for activeServer', async () => {
    const reply = await fake.callApp('app::server::activeServer', '{oops')
    expect(reply.error).toMatch(/JSON/)
  })

  const connectChecks: { name: string; set: (p: RecordingPage) => void; calls: string[] }[] = [
    { name: 'signed out', set: (p) => (p.loggedIn = false), calls: ['confirmLogin'] },
    {
      name: 'no account record',
      set: (p) => (p.account = undefined),
      calls: ['toast home_connect_error_account_info_null'],
    },
    {
      name: 'time plan used up',
      set: (p) => (p.account = { billingType: 'TIME', timeUsedUp: true, trafficUsedUp: true }),
      calls: ['invalid home_connect_error_vip_expire'],
    },
    {
      name: 'traffic plan used up',
      set: (p) => (p.account = { billingType: 'TRAFFIC', timeUsedUp: true, trafficUsedUp: true }),
      calls: ['invalid home_connect_error_traffic_over'],
    },
    {
      name: 'both plan with traffic used up',
      set: (p) => (p.account = { billingType: 'TABP', timeUsedUp: false, trafficUsedUp: true }),
      calls: ['invalid home_connect_error_traffic_over'],
    },
    {
      name: 'traffic plan whose time is irrelevant',
      set: (p) => (p.account = { billingType: 'TRAFFIC', timeUsedUp: true, trafficUsedUp: false }),
      calls: ['start'],
    },
  ]

  it.each(connectChecks)('startClash connect checks: $name', async ({ set, calls }) => {
    openGate()
    set(page)
    expect(await fake.callApp('app::clash::state::startClash')).toEqual({ callbackId: 1 })
    expect(page.calls).toEqual(calls)
  })

  it('brings the window to the front for a connect check, logging a window failure', async () => {
    openGate()
    page.loggedIn = false
    fake.fail('window|show', 'no window')
    await fake.callApp('app::clash::state::startClash')
    expect(fake.calls.map((c) => c.command).filter((c) => c.startsWith('window|'))).toEqual([
      'window|unminimize',
      'window|show',
    ])
    expect(page.calls).toEqual(['confirmLogin', 'log Show window failed'])
  })

  it('emits ClashStartRunning when the native side reports the core started', async () => {
    const listener = vi.fn()
    manager.on('ClashStartRunning', listener)
    expect(await fake.callApp('app::event::clash::startRunning')).toEqual({ callbackId: 1 })
    manager.off('ClashStartRunning', listener)
    await fake.callApp('app::event::clash::startRunning')
    expect(listener).toHaveBeenCalledTimes(1)
    await settle()
  })
})

describe('state reports to the native side', () => {
  afterEach(() => HybridManager.reset())

  it('reports each page event with its native method and drops failed reports', async () => {
    const { shell, fake } = createFakeShell()
    const manager = HybridManager.create(shell)
    await manager.init()
    const servers = new Emitter<{ ServersChanged: unknown; ActiveServerChanged: unknown }>()
    const state = new Emitter<{ ClashStartedChanged: boolean }>()
    const delays = new Emitter<{ DelayReset: void; NodeDelayChanged: { name: string; delay: number } }>()
    const vpn = new Emitter<{ VPNModeChanged: string }>()
    const settings = new Emitter<{ EnableTunChanged: boolean }>()
    wireStateReports({ servers, state, delays, vpn, settings }, manager)
    servers.emit('ServersChanged', { labels: [] })
    servers.emit('ActiveServerChanged', undefined)
    state.emit('ClashStartedChanged', true)
    delays.emit('DelayReset')
    delays.emit('NodeDelayChanged', { name: 'n', delay: 12 })
    vpn.emit('VPNModeChanged', 'global')
    settings.emit('EnableTunChanged', false)
    await settle()
    await settle()
    expect(fake.nativeCalls.map(({ name, param }) => [name, param])).toEqual([
      ['native::event::server::changed', '{"labels":[]}'],
      ['native::event::server::activeChanged', undefined],
      ['native::event::clash::startedChanged', true],
      ['native::event::core::nodeDelayReset', undefined],
      ['native::event::core::nodeDelayChanged', '{"name":"n","delay":12}'],
      ['native::event::clash::modeChanged', 'global'],
      ['native::event::clash::enableTunChanged', false],
    ])
  })
})
