// Typed native:: operations, the app:: methods the native side may call, and the main-view gate.
import type { Shell } from '@/shell'
import { Emitter } from '@/lib/Emitter'
import { array, boolean, object, oneOf, optional, string } from '@/lib/schema'
import { NodeStatus } from '@/records/enums'
import { HybridBridge, type HybridParam } from './HybridBridge'
import { NativeMethods as N, AppMethods as A } from './methods'
import type { HybridPageDelegate, TrayRefusal } from './HybridPageDelegate'

/** Bytes of a download or upload so far, and its size when the other end told it. */
export interface DownloadProgress {
  loaded: number
  total: number | null
}

export interface AppDirs {
  cacheDir: string
  tempDir: string
  dataDir: string
  assetsDir: string
  downloadDir: string
  installDir: string
}

export interface RunningTun {
  enable: boolean
  stack: string
  'dns-hijack'?: string[]
  'auto-route': boolean
  'auto-detect-interface': boolean
}

export interface RunningConfig {
  tun?: RunningTun
  [key: string]: unknown
}

type Kind = 'string' | 'number' | 'boolean' | 'object' | 'undefined'

/** The router's "AfterRoute" as far as the gate cares. */
export interface RouteEvents {
  onAfterRoute(listener: (event: { to: { name?: unknown } }) => void): () => void
}

function kindOf(value: unknown): string {
  return value === null ? 'object' : typeof value
}

function typeError(method: string, expected: Kind, value: unknown): Error {
  return new Error(`Hybrid return type error. Method name: ${method}, expect type: ${expected}, got: ${kindOf(value)}`)
}

// The active-server request the tray sends: null stands for an absent icon or nation.
const ActiveServerRequestSchema = object({
  node: object({
    icon: optional(string),
    nationName: optional(string),
    displayName: string,
    name: string,
    status: oneOf(NodeStatus),
  }),
  labelCode: string,
})

// Only the TUN part of a running configuration is read; every other key is kept unchecked.
const RunningConfigSchema = object({
  tun: optional(
    object({
      enable: boolean,
      stack: string,
      'dns-hijack': optional(array(string)),
      'auto-route': boolean,
      'auto-detect-interface': boolean,
    }),
  ),
})

/** The main core as the native side runs it: the connection is on (wanted), and its core runs now. */
export interface CoreState {
  wanted: boolean
  running: boolean
}

const CoreStateSchema = object({ wanted: boolean, running: boolean })

/** What the native side reports of the core. */
export type HybridEvents = {
  ClashStartRunning: void
  /** The wanted core ended by itself: it is being brought back, or that failed. */
  ClashCoreEnded: 'recovering' | 'failed'
}

export class HybridManager {
  private static instance: HybridManager | undefined

  static getInstance(): HybridManager {
    if (!HybridManager.instance) throw new Error('HybridManager is not created')
    return HybridManager.instance
  }

  /** Creates the page's one manager over the shell (the bootstrap does this once). */
  static create(shell: Shell): HybridManager {
    HybridManager.instance = new HybridManager(new HybridBridge(shell), shell)
    return HybridManager.instance
  }

  /** Drops the singleton (tests). */
  static reset(): void {
    HybridManager.instance = undefined
  }

  private readonly events = new Emitter<HybridEvents>()
  private mainViewReached = false
  private logError: (text: string, error?: unknown) => void = (text, error) => console.error(text, error ?? '')
  private delegate: HybridPageDelegate | undefined

  constructor(
    private readonly bridge: HybridBridge,
    private readonly shell: Shell,
  ) {}

  get isMainViewReached(): boolean {
    return this.mainViewReached
  }

  async init(): Promise<void> {
    await this.bridge.init()
    this.registerHandlers()
  }

  /** Opens the gate, once and for good, when a navigation to MainView completes. */
  watchRoutes(router: RouteEvents): void {
    const stop = router.onAfterRoute(({ to }) => {
      if (to.name !== 'MainView') return
      this.mainViewReached = true
      stop()
    })
  }

  /** Where kind errors of progress reports and window failures are logged (the logger service). */
  setErrorLogger(logger: (text: string, error?: unknown) => void): void {
    this.logError = logger
  }

  /** The page singletons that the app:: handlers reach (set by the bootstrap once they exist). */
  setDelegate(delegate: HybridPageDelegate): void {
    this.delegate = delegate
  }

  on<K extends keyof HybridEvents>(event: K, listener: (payload: HybridEvents[K]) => void): void {
    this.events.on(event, listener)
  }

  off<K extends keyof HybridEvents>(event: K, listener: (payload: HybridEvents[K]) => void): void {
    this.events.off(event, listener)
  }

  // ---- reports of page state ----------------------------------------------------------------

  notifyAppCreated = () => this.call(N.appCreated)
  notifyClashModeChanged = (mode: string) => this.call(N.modeChanged, mode)
  notifyServersChanged = (servers: unknown) => this.call(N.serversChanged, JSON.stringify(servers))
  notifyActiveServerChanged = (server: unknown) =>
    this.call(N.activeServerChanged, server === undefined || server === null ? undefined : JSON.stringify(server))
  notifyClashStartedChanged = (started: boolean) => this.call(N.startedChanged, started)
  notifyClashEnableTunChanged = (enable: boolean) => this.call(N.enableTunChanged, enable)
  notifyNodeDelayReset = () => this.call(N.nodeDelayReset)
  notifyNodeDelayChanged = (delay: { name: string; delay: number }) =>
    this.call(N.nodeDelayChanged, JSON.stringify({ name: delay.name, delay: delay.delay }))

  // ---- typed operations ---------------------------------------------------------------------

  isClashRuleValid = (path: string) => this.expect<boolean>(N.isRuleValid, 'boolean', path)
  logi = (text: string) => this.call(N.logInfo, text)
  logw = (text: string) => this.call(N.logWarn, text)
  loge = (text: string) => this.call(N.logError, text)

  async string2bytes(text: string): Promise<Uint8Array> {
    const json = await this.expect<string>(N.string2bytes, 'string', text)
    return Uint8Array.from(JSON.parse(json) as number[])
  }

  bytes2String = (bytes: ArrayLike<number>) =>
    this.expect<string>(N.bytes2String, 'string', JSON.stringify(Array.from(bytes)))

  download = (url: string, sha256: string | undefined, path: string, onProgress?: (p: DownloadProgress) => void) =>
    this.call(N.download, JSON.stringify({ url, sha256, path }), this.progress(N.download, onProgress))

  /** Ends the downloads to this path; their partial files go and their calls fail. */
  cancelDownload = (path: string) => this.call(N.cancelDownload, path)

  zipLogs = (path: string) => this.call(N.zipLogs, path)

  uploadLogs = (url: string, token: string, key: string, onProgress?: (p: DownloadProgress) => void) =>
    this.expect<string>(
      N.uploadLogs,
      'string',
      JSON.stringify({ url, token, key }),
      this.progress(N.uploadLogs, onProgress),
    )

  delayTest = (name: string, url: string, timeout: number) =>
    this.expect<number>(N.delayTest, 'number', JSON.stringify({ name, url, timeout }))

  currentTimeMillis = () => this.expect<number>(N.currentTimeMillis, 'number')
  quit = () => this.call(N.cleanAndExit)

  /** The application folders: from this load's start values when they hold them. */
  async getDirs(): Promise<AppDirs> {
    if (this.shell.start.dirs) return this.shell.start.dirs
    return JSON.parse(await this.expect<string>(N.dirs, 'string')) as AppDirs
  }

  isClashConfigValid = () => this.expect<boolean>(N.isConfigValid, 'boolean')

  updateConfig = (
    route: number,
    enhancedMode: string,
    enableTun: boolean,
    servers: unknown,
    rulePath: string,
    apiServer: string,
  ) => this.call(N.updateConfig, JSON.stringify({ route, enhancedMode, enableTun, servers, rulePath, apiServer }))

  grantTunPermission = () => this.call(N.grantPermission)

  async getRunningConfig(): Promise<RunningConfig> {
    const parsed: unknown = JSON.parse(await this.expect<string>(N.getRunningConfig, 'string'))
    if (!RunningConfigSchema.check(parsed)) throw new Error('Not valid config')
    return parsed as RunningConfig
  }

  async getCoreState(): Promise<CoreState> {
    const parsed: unknown = JSON.parse(await this.expect<string>(N.coreState, 'string'))
    if (!CoreStateSchema.check(parsed)) throw new Error('Not valid core state')
    return parsed
  }

  restartCoreIfRunning = () => this.call(N.restartCoreIfRunning)
  startClash = () => this.call(N.start)
  stopClash = () => this.call(N.stop)
  changeClashProxy = (group: string, name: string) => this.call(N.changeProxy, JSON.stringify({ group, name }))
  openDashboard = () => this.call(N.openDashboard)
  getAppBundleIdentifier = () =>
    this.shell.start.app ? Promise.resolve(this.shell.start.app.bundleId) : this.expect<string>(N.bundleIdentifier, 'string')

  // ---- plumbing -----------------------------------------------------------------------------

  private async call(name: string, param?: HybridParam, onProgress?: (progress: unknown) => void): Promise<void> {
    await this.bridge.callNative(name, param, onProgress)
  }

  private async expect<T>(
    name: string,
    kind: Kind,
    param?: HybridParam,
    onProgress?: (progress: unknown) => void,
  ): Promise<T> {
    const value = await this.bridge.callNative(name, param, onProgress)
    if (typeof value !== kind || value === null) throw typeError(name, kind, value)
    return value as T
  }

  private progress(name: string, onProgress?: (p: DownloadProgress) => void) {
    if (!onProgress) return undefined
    return (progress: unknown) => {
      if (typeof progress !== 'string') {
        this.logError(`Hybrid progress type error. Method name: ${name}, expect type: string, got: ${kindOf(progress)}`)
        return
      }
      try {
        onProgress(JSON.parse(progress) as DownloadProgress)
      } catch (error) {
        this.logError(`Hybrid progress parse error. Method name: ${name}`, error)
      }
    }
  }

  private page(): HybridPageDelegate {
    if (!this.delegate) throw new Error('The page is not ready')
    return this.delegate
  }

  private async toFront(): Promise<void> {
    try {
      await this.shell.window.unminimize()
      await this.shell.window.show()
      await this.shell.window.setFocus()
    } catch (error) {
      this.logError('Show window failed', error)
    }
  }

  private async loginAndFront(): Promise<void> {
    this.page().confirmLogin()
    await this.toFront()
  }

  /**
   * What the page refused a tray item: the rules are the page's own; here the window comes up to
   * show the sign-in or what the page says. False when nothing was refused.
   */
  private async refused(refusal: TrayRefusal | undefined): Promise<boolean> {
    if (!refusal) return false
    if (refusal.kind === 'login') {
      await this.loginAndFront()
    } else {
      await this.toFront()
      refusal.show()
    }
    return true
  }

  private registerHandlers(): void {
    const b = this.bridge
    const checkText = (param: unknown): string => {
      if (typeof param !== 'string') throw new Error(`Wrong param type. Expect: string, get: ${kindOf(param)}`)
      return param
    }

    b.registerNative(A.startRunning, () => {
      this.events.emit('ClashStartRunning')
    })
    b.registerNative(A.coreEnded, (param) => {
      const how = checkText(param)
      if (how !== 'recovering' && how !== 'failed') {
        throw new Error(`Wrong param value. Expect: recovering or failed, get: ${how}`)
      }
      this.events.emit('ClashCoreEnded', how)
    })
    b.registerNative(A.getMode, () => this.page().getMode())
    b.registerNative(A.setMode, async (param) => {
      const mode = checkText(param)
      if (mode !== 'global' && mode !== 'rule') {
        throw new Error(`Wrong param value. Expect: global or rule, get: ${mode}`)
      }
      if (!this.mainViewReached) return
      if (!this.page().isLoggedIn()) return this.loginAndFront()
      this.page().setMode(mode)
    })
    b.registerNative(A.getServers, () => JSON.stringify(this.page().getServers()))
    b.registerNative(A.getActiveServer, () => {
      const server = this.page().getActiveServer()
      return server === undefined || server === null ? undefined : JSON.stringify(server)
    })
    b.registerNative(A.activeServer, async (param) => {
      const parsed: unknown = JSON.parse(checkText(param))
      if (!ActiveServerRequestSchema.check(parsed)) throw new Error('Not valid server')
      if (!this.mainViewReached) return
      if (await this.refused(this.page().serverChoiceRefusal(parsed.node.status))) return
      await this.page().activeServer({ labelCode: parsed.labelCode, name: parsed.node.name })
    })
    b.registerNative(A.isClashStarted, () => this.page().isClashStarted())
    b.registerNative(A.startClash, async () => {
      if (!this.mainViewReached) return
      if (await this.refused(this.page().connectRefusal())) return
      await this.page().startClash()
    })
    b.registerNative(A.stopClash, async () => {
      if (!this.mainViewReached) return
      await this.page().stopClash()
    })
    b.registerNative(A.getEnableTun, () => this.page().getEnableTun())
    b.registerNative(A.setEnableTun, async (param) => {
      if (!this.mainViewReached) return
      if (typeof param !== 'boolean') throw new Error(`Wrong param type. Expect: boolean, get: ${kindOf(param)}`)
      await this.page().setEnableTun(param)
    })
    b.registerNative(A.getNodeDelay, (param) => {
      const name = checkText(param)
      if (!this.mainViewReached) return undefined
      return this.page().getNodeDelay(name)
    })
    b.registerNative(A.delayTestAll, () => {
      if (!this.mainViewReached) return
      this.page().delayTestAll()
    })
  }
}
