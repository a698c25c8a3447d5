import { lastValueFrom, map, type Observable } from 'rxjs'
import { fromAsync } from '@/api/streams'
import { Emitter } from '@/lib/Emitter'
import { LoadState } from './servers/ServersLoadManager'
import type { I18nKey } from '@/i18n'
import type { ServerConfigBean } from '@/records/base'
import type { EnhancedMode, Route } from '@/records/enums'
import { ServersBean } from '@/records/hall'
import { instanceSlot } from '@/state/singleton'
import type { ConnectionNative, EventSource, Feedback, Logger } from './ports'
import { applyFailureText } from './applyFailure'
import type { ClashTaskQueue } from './ClashTaskQueue'

export const ServerApplyState = { APPLYING: 0, APPLY_SUCCESS: 1, APPLY_FAILED: 2 } as const
export type ServerApplyState = (typeof ServerApplyState)[keyof typeof ServerApplyState]

/** What goes into the core's configuration. */
export interface ConfigValues {
  route: Route
  enhancedMode: EnhancedMode
  enableTun: boolean
  servers: ServersBean | undefined
  rulePath: string
  apiServer: string
}

export interface ClashConfigDeps {
  native: Pick<ConnectionNative, 'updateConfig'>
  queue: ClashTaskQueue
  /** The six values as the page holds them now. */
  current(): ConfigValues
  feedback: Pick<Feedback, 'toastError'>
  text(key: I18nKey, parameters?: Record<string, string | number>): string
  logger: Pick<Logger, 'e'>
  vpn: EventSource<{
    RouteChanged: Route
    EnhancedModeChanged: EnhancedMode
    ServersChanged: ServersBean | undefined
    ServersLoadingStateChanged: LoadState
  }> & {
    getRoute(): Route
    setRoute(route: Route): void
    getEnhancedMode(): EnhancedMode
    setEnhancedMode(mode: EnhancedMode): void
  }
  rules: EventSource<{ RuleChanged: { path: string } }>
  serverConfig: EventSource<{ ServerConfigChanged: ServerConfigBean }>
  settings: EventSource<{ EnableTunChanged: boolean }>
}

type Events = {
  ConfigLoaded: void
  ProxyChanged: ServersBean | undefined
  ServerApplyStateChanged: ServerApplyState
  /** A cleared list held back could not be replaced: the core has no servers. */
  ServersLost: void
}

const slot = instanceSlot<ClashConfigManager>('ClashConfigManager')

function sameValue<K extends keyof ConfigValues>(field: K, a: ConfigValues[K], b: ConfigValues[K]): boolean {
  if (field === 'servers') return ServersBean.equals(a as ServersBean | undefined, b as ServersBean | undefined)
  return a === b
}

function sameValues(a: ConfigValues, b: ConfigValues): boolean {
  return (Object.keys(a) as (keyof ConfigValues)[]).every((field) => sameValue(field, a[field], b[field]))
}

/**
 * Applies the page's state to the core: every change of route, DNS mode, TUN, servers, rule
 * file or API server becomes one queued `updateConfig` carrying all six values. A value counts
 * as applied only once the core took it, so a value the core refused is not sent along with the
 * next change, and the same value asked for again is sent again. Following the queue's ordering
 * rule (ClashTaskQueue), an update carries the changed value its event gave and reads the other
 * five applied values when it runs; the start-up apply reads all six then.
 */
export class ClashConfigManager extends Emitter<Events> {
  /** The values of the last update the core accepted; nothing before the first one. */
  private applied: ConfigValues | undefined
  private state: ServerApplyState = ServerApplyState.APPLY_SUCCESS
  private applyCounter = 0
  /** A cleared list not applied yet, because the core runs with the previous one. */
  private heldClear = false

  static readonly getInstance = slot.get
  static readonly create = (deps: ClashConfigDeps) => slot.set(new ClashConfigManager(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: ClashConfigDeps) {
    super()
    const toast = (update: Observable<void>, undo?: () => void) =>
      update.subscribe({
        error: (e: unknown) => {
          undo?.()
          this.tellFailure(e)
        },
      })
    deps.rules.on('RuleChanged', ({ path }) => toast(this.setRulePath(path)))
    // A route or DNS mode the core did not take is stored back as it was: the screen shows what is in force.
    deps.vpn.on('RouteChanged', (route) =>
      toast(this.setRoute(route), () => this.restore('route', route, deps.vpn.getRoute, deps.vpn.setRoute)),
    )
    deps.vpn.on('EnhancedModeChanged', (mode) =>
      toast(this.setEnhancedMode(mode), () =>
        this.restore('enhancedMode', mode, deps.vpn.getEnhancedMode, deps.vpn.setEnhancedMode),
      ),
    )
    deps.vpn.on('ServersChanged', (servers) => this.onServersChanged(servers))
    deps.vpn.on('ServersLoadingStateChanged', (state) => this.onServersLoadingState(state))
    deps.serverConfig.on('ServerConfigChanged', (config) => toast(this.setApiServer(config.data.apiServer)))
    // Every change of the stored flag reaches the core, a TUN reset included.
    deps.settings.on('EnableTunChanged', (enable) => toast(this.setEnableTun(enable)))
    this.applyConfig().subscribe({ error: () => undefined })
  }

  getServerApplyState(): ServerApplyState {
    return this.state
  }

  setRoute = (route: Route) => this.update('route', route)
  setEnhancedMode = (mode: EnhancedMode) => this.update('enhancedMode', mode)
  setEnableTun = (enable: boolean) => this.update('enableTun', enable)
  setServers = (servers: ServersBean | undefined) => this.update('servers', servers)
  setRulePath = (path: string) => this.update('rulePath', path)
  setApiServer = (apiServer: string) => this.update('apiServer', apiServer)

  /** Sends the page's whole state (at start-up). */
  applyConfig(): Observable<void> {
    return this.tracked(() =>
      this.deps.queue.addTask(() =>
        fromAsync(async () => {
          const values = this.deps.current()
          await this.send(values)
          return values.servers
        }),
      ),
    )
  }

  /**
   * Before a connect the core must hold what the page asks for now, never an older or empty
   * configuration: values that changed since the last apply, or an apply that failed, are sent
   * (again). Refuses, with a message for the user, a list without servers or one the core did
   * not take.
   */
  applyBeforeConnect(): Promise<void> {
    const check = this.deps.queue.addTask(() =>
      fromAsync(async () => {
        const values = this.deps.current()
        if (!values.servers?.nodes.length) throw new Error(this.deps.text('connect_refused_no_servers'))
        const applied = this.applied
        if (this.state === ServerApplyState.APPLY_SUCCESS && applied && sameValues(applied, values)) return
        this.setState(ServerApplyState.APPLYING)
        const number = ++this.applyCounter
        try {
          await this.send(values)
        } catch (error) {
          if (this.applyCounter === number) this.setState(ServerApplyState.APPLY_FAILED)
          this.deps.logger.e('Apply before connect failed.', error)
          throw new Error(this.deps.text('connect_refused_apply_failed'))
        }
        if (this.applyCounter === number) this.setState(ServerApplyState.APPLY_SUCCESS)
        this.emit('ProxyChanged', values.servers)
      }),
    )
    return lastValueFrom(check, { defaultValue: undefined })
  }

  /** Sends a new server list. */
  applyServers(servers: ServersBean | undefined): Observable<void> {
    return this.tracked(() => this.setServers(servers).pipe(map(() => servers)))
  }

  /** One apply, followed in ServerApplyState: only the latest apply decides the state. */
  private tracked(run: () => Observable<ServersBean | undefined>): Observable<void> {
    return fromAsync(async () => {
      this.setState(ServerApplyState.APPLYING)
      const number = ++this.applyCounter
      let servers: ServersBean | undefined
      try {
        servers = await lastValueFrom(run())
      } catch (error) {
        if (this.applyCounter === number) this.setState(ServerApplyState.APPLY_FAILED)
        this.tellFailure(error)
        throw error
      }
      if (this.applyCounter === number) this.setState(ServerApplyState.APPLY_SUCCESS)
      this.emit('ProxyChanged', servers)
    })
  }

  private update<K extends keyof ConfigValues>(field: K, value: ConfigValues[K]): Observable<void> {
    return this.deps.queue.addTask(() =>
      fromAsync(async () => {
        const applied = this.applied
        if (applied && sameValue(field, applied[field], value)) return
        await this.send({ ...(applied ?? this.deps.current()), [field]: value })
      }),
    )
  }

  private async send(values: ConfigValues): Promise<void> {
    const { route, enhancedMode, enableTun, servers, rulePath, apiServer } = values
    await this.deps.native.updateConfig(route, enhancedMode, enableTun, servers, rulePath, apiServer)
    this.applied = values
    this.emit('ConfigLoaded')
  }

  /**
   * A cleared list is held back: every clear (a sign-in, a sign-out, a route change) is followed
   * by a load, and the core keeps the servers it has until the new list arrives, rather than
   * reloading with none and then again with a list that is often the same. Only a failed load
   * applies the clear.
   */
  private onServersChanged(servers: ServersBean | undefined): void {
    if (servers === undefined && this.applied?.servers !== undefined) {
      this.heldClear = true
      return
    }
    this.heldClear = false
    this.applyServers(servers).subscribe({ error: () => undefined })
  }

  private onServersLoadingState(state: LoadState): void {
    if (state !== LoadState.LOAD_FAILED || !this.heldClear) return
    this.heldClear = false
    this.emit('ServersLost')
    this.applyServers(undefined).subscribe({ error: () => undefined })
  }

  /** The native text goes to the log; the user reads what failed in plain words. */
  private tellFailure(error: unknown): void {
    this.deps.logger.e('Apply config failed.', error)
    this.deps.feedback.toastError(new Error(applyFailureText(error, this.deps.text)))
  }

  /** Stores the applied value back when the failed one is still stored (the user did not change it again). */
  private restore<K extends 'route' | 'enhancedMode'>(
    field: K,
    failed: ConfigValues[K],
    stored: () => ConfigValues[K],
    store: (value: ConfigValues[K]) => void,
  ): void {
    const applied = this.applied?.[field]
    if (applied === undefined || applied === failed || stored() !== failed) return
    store(applied)
  }

  private setState(state: ServerApplyState): void {
    if (state === this.state) return
    this.state = state
    this.emit('ServerApplyStateChanged', state)
  }
}
