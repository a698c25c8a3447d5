import { of } from 'rxjs'
import { vi } from 'vitest'
import type { HybridEvents, RunningConfig } from '@/bridge/HybridManager'
import { Emitter } from '@/lib/Emitter'
import { ConfigProxy } from '@/state/ConfigProxy'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { ServerConfigProxy } from '@/state/ServerConfigProxy'
import type { ConnectionOutside } from '@/features/connection/createConnection'
import { createConnection, resetConnection } from '@/features/connection/createConnection'
import type { ConnectionNative, Logger } from '@/features/connection/ports'
import type { VipDialog } from '@/features/connection/servers/VipDialogManager'
import { ConfigBean, type RuleUrls } from '@/records/base'
import { Route } from '@/records/enums'
import type { ServersBean } from '@/records/hall'
import type { InfoBean } from '@/records/user'
import { fakeState } from './stateEnvironment'
import type { CoreState } from '@/bridge/HybridManager'

/** Lets queued promise callbacks run (native answers, queue steps). */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve()
}

export interface Deferred<T> {
  promise: Promise<T>
  resolve(value: T): void
  reject(error: unknown): void
}

export function deferred<T = void>(): Deferred<T> {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

export interface SentConfig {
  route: number
  enhancedMode: string
  enableTun: boolean
  servers: unknown
  rulePath: string
  apiServer: string
}

type N = ConnectionNative
type O = ConnectionOutside

const TUN_ON: RunningConfig = {
  tun: { enable: true, stack: 'gvisor', 'auto-route': true, 'auto-detect-interface': true },
}

/** The native side of the connection, recording every call; each method can be told to answer otherwise. */
export function fakeNative() {
  const events = new Emitter<HybridEvents>()
  const native = {
    updateConfig: vi.fn<N['updateConfig']>(async () => undefined),
    isClashConfigValid: vi.fn<N['isClashConfigValid']>(async () => true),
    startClash: vi.fn<N['startClash']>(async () => undefined),
    stopClash: vi.fn<N['stopClash']>(async () => undefined),
    grantTunPermission: vi.fn<N['grantTunPermission']>(async () => undefined),
    restartCoreIfRunning: vi.fn<N['restartCoreIfRunning']>(async () => undefined),
    getRunningConfig: vi.fn<N['getRunningConfig']>(async () => TUN_ON),
    changeClashProxy: vi.fn<N['changeClashProxy']>(async () => undefined),
    delayTest: vi.fn<N['delayTest']>(async () => 300),
    on: <K extends keyof HybridEvents>(event: K, listener: (payload: HybridEvents[K]) => void) =>
      events.on(event, listener),
  } satisfies ConnectionNative
  return {
    native,
    /** The native side calls "app::event::clash::startRunning". */
    startRunning: () => events.emit('ClashStartRunning'),
    /** The native side calls "app::event::clash::coreEnded". */
    coreEnded: (how: HybridEvents['ClashCoreEnded']) => events.emit('ClashCoreEnded', how),
    /** Every configuration sent, as the bridge would carry it. */
    sent: (): SentConfig[] =>
      native.updateConfig.mock.calls.map(([route, enhancedMode, enableTun, servers, rulePath, apiServer]) => ({
        route: route as number,
        enhancedMode: enhancedMode as string,
        enableTun: enableTun as boolean,
        servers,
        rulePath: rulePath as string,
        apiServer: apiServer as string,
      })),
    proxyChanges: () => native.changeClashProxy.mock.calls.map(([group, name]) => `${group}->${name}`),
  }
}

export function node(id: number, name: string, extra: Partial<ServersBean['nodes'][number]> = {}) {
  return {
    id,
    name,
    node_status: 2 as const,
    delay: [60, 90],
    type: 'socks5',
    server: '127.0.0.1',
    port: 1080,
    password: `secret-${id}`,
    available: true,
    ...extra,
  }
}

/** A service list: nodes under labels 1 (netflix) and 2 (chatgpt), filters 2 and 3. */
export function serverList(route: Route, extra: Partial<ServersBean> = {}): ServersBean {
  const prefix = route === Route.OUT ? 'HK' : 'CN'
  return {
    test_url: 'http://svc.test/generate_204',
    nodes: [
      node(1, `${prefix} 01`, { labels: [1], filters: [2], nation: 'hk' }),
      node(2, `${prefix} 02`, { labels: [], filters: [2] }),
      node(3, `${prefix} 03`, { labels: [1, 2], filters: [3], node_status: 0, delay: [150, 200] }),
    ],
    labels: [
      { id: 1, code: 'netflix', name: 'Netflix' },
      { id: 2, code: 'chatgpt', name: 'ChatGPT' },
    ],
    filters: [
      { id: 2, name: 'Asia' },
      { id: 3, name: 'America' },
    ],
    ...extra,
  } as ServersBean
}

export const USER: InfoBean = {
  user_id: 1001,
  account: 'alice',
  uuid: 'u',
  node_class: 1,
  node_group: 0,
  expire_time_v2: 1_700_000_000_000 + 30 * 86_400_000,
  u: 0,
  d: 0,
  transfer_enable: 100,
  is_bind_parent: false,
  billing_type: 0,
  set_password: true,
  is_guest: false,
  is_black: false,
}

export const BUILT_IN_RULES = {
  rule: { in: 'http://builtin/in.yaml', out: 'http://builtin/out.yaml', global: 'http://builtin/global.yaml' },
  black_rule: {
    in: 'http://builtin/black/in.yaml',
    out: 'http://builtin/black/out.yaml',
    global: 'http://builtin/black/global.yaml',
  },
}

const SERVICE_RULES = {
  rule: { in: 'http://svc/rules/in.yaml', out: 'http://svc/rules/out.yaml', global: 'http://svc/rules/global.yaml' },
  black_rule: {
    in: 'http://svc/rules/black/in.yaml',
    out: 'http://svc/rules/black/out.yaml',
    global: 'http://svc/rules/black/global.yaml',
  },
}

/** An API configuration of the service; rule addresses and routes as given. */
export function apiConfig(
  fields: { available_routes?: Route[]; rule?: RuleUrls; black_rule?: RuleUrls } = {},
): ConfigBean {
  return ConfigBean.jsonParse({
    is_email_register: true,
    is_email_verify: true,
    mail_filter_mode: 0,
    mail_filter_list: [],
    is_phone_register: true,
    is_phone_verify: true,
    is_invite_force: false,
    is_account_login: true,
    is_phone_code_login: true,
    is_google_login: true,
    min_withdraw_amount: 10,
    pop_vip_activity_day: 3,
    faq_url: '',
    common_use_url: '',
    invite_url: '',
    register_reward_time: 0,
    invite_reward_time: 0,
    available_routes: [0, 1],
    billing_type: 0,
    time_shop: true,
    traffic_shop: true,
    close_switch: true,
    display_coupon: true,
    ...SERVICE_RULES,
    ...fields,
  })!
}

class FakeDialog extends Emitter<{ Cancel: void; Confirm: void; Dismiss: void }> implements VipDialog {
  shown = false
  constructor(readonly options: { content: string; confirm: string; cancelable: boolean }) {
    super()
  }
  show() {
    this.shown = true
  }
  dismiss() {
    if (!this.shown) return
    this.shown = false
    this.emit('Dismiss')
  }
}

/**
 * The connection over fakes: the state holders in memory, a recording native side (or the one
 * given), a fake
 * sign-in and window focus, and a service answering the server list by route. `start` runs the
 * composition; `entries` seed the local storage before it.
 */
export function connectionWorld(
  options: { entries?: Record<string, string>; windows?: boolean; native?: ConnectionNative } = {},
) {
  resetConnection()
  const state = fakeState(options.entries, { windows: options.windows, config: BUILT_IN_RULES })
  const native = fakeNative()
  const signIn = Object.assign(new Emitter<{ Login: { code: number }; Logout: { code: number } }>(), {
    logined: false,
    isLogined: () => signIn.logined,
  })
  const focusEvents = new Emitter<{ FocusedChanged: boolean }>()
  const focus = Object.assign(focusEvents, {
    focused: true,
    isAppFocused: () => focus.focused,
    set(focused: boolean) {
      focus.focused = focused
      focusEvents.emit('FocusedChanged', focused)
    },
  })
  const clock = { server: 1_700_000_000_000, monotonic: 0 }
  const files = new Set<string>()
  const dialogs: FakeDialog[] = []
  const logs: { level: 'i' | 'w' | 'e'; text: string }[] = []
  const logger: Logger = {
    i: (text) => void logs.push({ level: 'i', text }),
    w: (text) => void logs.push({ level: 'w', text }),
    e: (text) => void logs.push({ level: 'e', text }),
  }
  const outside = {
    native: options.native ?? native.native,
    signIn,
    focus,
    self: {
      getInfo: () => SelfInfoProxy.getInstance().getInfo(),
      on: (e: 'SelfInfoChanged', l: (info: InfoBean | undefined) => void) => SelfInfoProxy.getInstance().on(e, l),
    },
    loadInfo: vi.fn<O['loadInfo']>(() => of(USER)),
    requestServers: vi.fn<O['requestServers']>((route) => of(serverList(route))),
    apiConfig: {
      getData: () => ConfigProxy.getInstance().getData(),
      on: (e: 'ApiConfigChanged', l: Parameters<ConfigProxy['on']>[1]) => ConfigProxy.getInstance().on(e, l),
    },
    serverConfig: {
      getData: () => ServerConfigProxy.getInstance().getData(),
      on: (e: 'ServerConfigChanged', l: Parameters<ServerConfigProxy['on']>[1]) =>
        ServerConfigProxy.getInstance().on(e, l),
    },
    localConfig: () => BUILT_IN_RULES,
    assetsDir: () => '/assets',
    isWindows: () => options.windows ?? false,
    serverTime: () => clock.server,
    monotonic: () => clock.monotonic,
    random: () => 0.5,
    exists: vi.fn<O['exists']>(async (path) => files.has(path)),
    downloadRule: vi.fn<O['downloadRule']>((url) => of(`/data/download/file/${url.split('/').pop()}`)),
    removeDownload: vi.fn<O['removeDownload']>(() => of(undefined)),
    isRuleValid: vi.fn<O['isRuleValid']>(async () => true),
    confirm: vi.fn<O['confirm']>(async () => false),
    notice: vi.fn<O['notice']>(),
    showError: vi.fn<O['showError']>(async () => undefined),
    createDialog: (o: { content: string; confirm: string; cancelable: boolean }) => {
      const dialog = new FakeDialog(o)
      dialogs.push(dialog)
      return dialog
    },
    toFront: vi.fn(async () => undefined),
    toShop: vi.fn(),
    text: (key: string, parameters?: Record<string, string | number>) =>
      parameters ? `${key} ${JSON.stringify(parameters)}` : key,
    iconOf: (code: string) => `/assets/server_label_${code}.png`,
    feedback: { toastInfo: vi.fn(), toastError: vi.fn() },
    logger,
  } satisfies ConnectionOutside
  return {
    ...native,
    state,
    signIn,
    focus,
    clock,
    files,
    dialogs,
    logs,
    outside,
    /** The connection's composition; `core`: the main core as the native side runs it (stopped). */
    start: (core?: CoreState) => createConnection(outside, core),
  }
}
