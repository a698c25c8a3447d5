import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { HybridPageDelegate, TrayRefusal } from '@/bridge/HybridPageDelegate'
import { HybridManager } from '@/bridge/HybridManager'
import { createFakeShell, FakePageApi } from '@/shell/fake'
import { Emitter } from '@/lib/Emitter'

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

class RecordingPage implements HybridPageDelegate {
  calls: string[] = []
  loggedIn = true
  /** What the page refuses a tray item (a connect or a server choice). */
  refusal: TrayRefusal | undefined = undefined
  statusAsked: number | undefined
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
  connectRefusal = () => this.refusal
  serverChoiceRefusal = (status: number) => {
    this.statusAsked = status
    return this.refusal
  }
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

  // The rules themselves are the connection feature's (its connectChecks tests); the bridge asks
  // for them and brings the window up for what they refuse.
  const windowCommands = () => fake.calls.map((c) => c.command).filter((c) => c.startsWith('window|'))
  const trayItems = [
    { item: 'startClash', method: 'app::clash::state::startClash', param: undefined, done: 'start' },
    {
      item: 'activeServer',
      method: 'app::server::activeServer',
      param: JSON.stringify({ node: { displayName: 'A', name: 'a', status: 0 }, labelCode: 'hk' }),
      done: 'active hk/a',
    },
  ]
  const refusalAnswers: {
    name: string
    refusal: (p: RecordingPage) => TrayRefusal | undefined
    calls: string[]
    window: string[]
  }[] = [
    { name: 'no refusal does it', refusal: () => undefined, calls: ['done'], window: [] },
    {
      name: 'the sign-in first opens it and brings the window up',
      refusal: () => ({ kind: 'login' }),
      calls: ['confirmLogin'],
      window: ['window|unminimize', 'window|show', 'window|set_focus'],
    },
    {
      name: 'a refusal to show brings the window up, then shows it',
      refusal: (p) => ({
        kind: 'shown',
        show: () => p.calls.push(`shown after ${windowCommands().length} window calls`),
      }),
      calls: ['shown after 3 window calls'],
      window: ['window|unminimize', 'window|show', 'window|set_focus'],
    },
  ]

  describe.each(trayItems)('$item', ({ method, param, done }) => {
    it.each(refusalAnswers)('$name', async ({ refusal, calls, window }) => {
      openGate()
      page.refusal = refusal(page)
      expect(await fake.callApp(method, param)).toEqual({ callbackId: 1 })
      expect(page.calls).toEqual(calls.map((call) => (call === 'done' ? done : call)))
      expect(windowCommands()).toEqual(window)
    })
  })

  it("asks the page's rule with the status of the node the tray sends", async () => {
    openGate()
    await fake.callApp('app::server::activeServer', trayItems[1]!.param)
    expect(page.statusAsked).toBe(0)
  })

  it('brings the window to the front for a connect check, logging a window failure', async () => {
    openGate()
    page.refusal = { kind: 'login' }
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
