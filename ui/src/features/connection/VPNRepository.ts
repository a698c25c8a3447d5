import { callEndpoint } from '@/api/endpoints'
import { Emitter } from '@/lib/Emitter'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import type { AccountInfoBean, VpnServer } from '@/state/beans'
import { ServersProxy } from '@/state/ServersProxy'
import type { Infer } from '@/lib/schema'
import type { ConfigBean } from '@/records/base'
import { ClashMode, EnhancedMode, Route } from '@/records/enums'
import type { BannerBean, ServersBean } from '@/records/hall'
import type { TrafficLogBean } from '@/records/user'
import { instanceSlot } from '@/state/singleton'
import type { ServersReply } from './servers/usableServers'

export type TrafficLog = Infer<typeof TrafficLogBean>
export interface TrafficLogs {
  logs: TrafficLog[]
}

export const LoadState = { INIT: 0, LOADING: 1, LOAD_SUCCESS: 2, LOAD_FAILED: 3 } as const
export type LoadState = (typeof LoadState)[keyof typeof LoadState]

interface Source<Events extends Record<string, unknown>> {
  on<K extends keyof Events>(event: K, listener: (payload: Events[K]) => void): void
}

/** The server-list loader (ServersLoadManager). */
export interface ServersLoader extends Source<{ StateChanged: LoadState }> {
  getState(): LoadState
  refreshServers(force: boolean): void
}

/** The account watch (AccountManager). */
export interface AccountWatch extends Source<{
  AccountLoadingChanged: boolean
  AccountTimeExpired: void
  AccountTrafficOver: void
}> {
  isAccountLoading(): boolean
  refreshAccount(): void
}

export interface VPNRepositoryDeps {
  servers: ServersLoader
  account: AccountWatch
  /** The API configuration's changes (CommonRepository). */
  apiConfig: Source<{ ApiConfigChanged: ConfigBean }>
}

type Events = {
  RouteChanged: Route
  EnhancedModeChanged: EnhancedMode
  VPNModeChanged: ClashMode | undefined
  VPNServerChanged: VpnServer | undefined
  AccountChanged: AccountInfoBean | undefined
  AccountLoadingChanged: boolean
  AccountTimeExpired: void
  AccountTrafficOver: void
  ServersChanged: ServersBean | undefined
  ServersLoadingStateChanged: LoadState
}

/** The route to keep when the service offers only `available` (an empty list means OUT). */
export function guardRoute(current: Route, available: readonly Route[]): Route {
  if (available.length === 0) return Route.OUT
  if (available.includes(current)) return current
  if (available.includes(Route.OUT)) return Route.OUT
  if (available.includes(Route.IN)) return Route.IN
  return Route.OUT
}

const slot = instanceSlot<VPNRepository>('VPNRepository')

/** The connection's state as the page stores it, the account and the server list with their loaders. */
export class VPNRepository extends Emitter<Events> {
  static readonly getInstance = slot.get
  static readonly create = (deps: VPNRepositoryDeps) => slot.set(new VPNRepository(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: VPNRepositoryDeps) {
    super()
    const app = AppInfoProxy.getInstance()
    app.on('RouteChanged', (route) => {
      // A server of the other route's list means nothing on this one.
      app.setVpnServer(undefined)
      this.emit('RouteChanged', route)
    })
    app.on('EnhancedModeChanged', (mode) => this.emit('EnhancedModeChanged', mode))
    app.on('VPNModeChanged', (mode) => this.emit('VPNModeChanged', mode))
    app.on('VPNServerChanged', (server) => this.emit('VPNServerChanged', server))
    AccountInfoProxy.getInstance().on('AccountInfoChanged', (account) => this.emit('AccountChanged', account))
    ServersProxy.getInstance().on('ServersChanged', (servers) => this.emit('ServersChanged', servers))
    deps.servers.on('StateChanged', (state) => this.emit('ServersLoadingStateChanged', state))
    deps.account.on('AccountLoadingChanged', (loading) => this.emit('AccountLoadingChanged', loading))
    deps.account.on('AccountTimeExpired', () => this.emit('AccountTimeExpired'))
    deps.account.on('AccountTrafficOver', () => this.emit('AccountTrafficOver'))
    deps.apiConfig.on('ApiConfigChanged', (config) =>
      this.setRoute(guardRoute(this.getRoute(), config.available_routes)),
    )
  }

  getRoute = () => AppInfoProxy.getInstance().getRoute()
  /** Changing the route also clears the chosen server. */
  setRoute = (route: Route) => AppInfoProxy.getInstance().setRoute(route)
  getEnhancedMode = () => AppInfoProxy.getInstance().getEnhancedMode()
  setEnhancedMode = (mode: EnhancedMode) => AppInfoProxy.getInstance().setEnhancedMode(mode)
  getVpnMode = () => AppInfoProxy.getInstance().getVpnMode()
  setVpnMode = (mode: ClashMode) => AppInfoProxy.getInstance().setVpnMode(mode)
  getVpnServer = () => AppInfoProxy.getInstance().getVpnServer()
  setVpnServer = (server: VpnServer | undefined) => AppInfoProxy.getInstance().setVpnServer(server)

  getAccount = () => AccountInfoProxy.getInstance().getData()
  isAccountLoading = () => this.deps.account.isAccountLoading()
  refreshAccount = () => this.deps.account.refreshAccount()

  getServers = () => ServersProxy.getInstance().getData()
  getServersLoadingState = () => this.deps.servers.getState()
  refreshServers = (force: boolean) => this.deps.servers.refreshServers(force)

  fetchServers = (route: Route) => callEndpoint<ServersReply>('/api/hall/servers', { route })
  fetchNotices = () => callEndpoint('/api/hall/notices')
  fetchBanners = () => callEndpoint<{ banners: BannerBean[] }>('/api/hall/bannersV2')
  credentials = () => callEndpoint<{ token: string }>('/api/user/passport/h5/credentials')
  /** A page of the user's traffic log: `num` entries after `lastId` (the newest without it). */
  getTrafficLogs = (num: number, lastId?: number) =>
    callEndpoint<TrafficLogs>('/api/user/traffic/logs', { num, last_id: lastId })
  getLotteryActivity = () => callEndpoint('/api/hall/activity/lottery/desc')
  lotteryActivityStart = () => callEndpoint('/api/hall/activity/lottery/start')
}
