import { callEndpoint } from '@/api/endpoints'
import type { ClashMode, EnhancedMode, Route } from '@/api/enums'
import { Emitter } from '@/lib/Emitter'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import type { VpnServer } from '@/state/beans'
import { singleton } from '@/state/environment'
import { ServersProxy } from '@/state/ServersProxy'

const instance = singleton(() => new VPNRepository())

/**
 * The stored connection state and the service reads around it (filled in by the connection
 * feature with the account and server-list loaders).
 */
export class VPNRepository extends Emitter<{ VPNModeChanged: ClashMode | undefined }> {
  static getInstance(): VPNRepository {
    return instance.get()
  }

  constructor() {
    super()
    AppInfoProxy.getInstance().on('VPNModeChanged', (mode) => this.emit('VPNModeChanged', mode))
  }

  getRoute = () => AppInfoProxy.getInstance().getRoute()
  setRoute = (route: Route) => AppInfoProxy.getInstance().setRoute(route)
  getEnhancedMode = () => AppInfoProxy.getInstance().getEnhancedMode()
  setEnhancedMode = (mode: EnhancedMode) => AppInfoProxy.getInstance().setEnhancedMode(mode)
  getVpnMode = () => AppInfoProxy.getInstance().getVpnMode()
  setVpnMode = (mode: ClashMode | undefined) => AppInfoProxy.getInstance().setVpnMode(mode)
  getVpnServer = () => AppInfoProxy.getInstance().getVpnServer()
  setVpnServer = (server: VpnServer | undefined) => AppInfoProxy.getInstance().setVpnServer(server)
  getAccount = () => AccountInfoProxy.getInstance().getData()
  getServers = () => ServersProxy.getInstance().getData()

  fetchServers = (route: Route) => callEndpoint('/api/hall/servers', { route })
  fetchNotices = () => callEndpoint('/api/hall/notices')
  fetchBanners = () => callEndpoint('/api/hall/bannersV2')
  credentials = () => callEndpoint('/api/user/passport/h5/credentials')
  fetchTrafficLogs = (num: number, lastId?: number) => callEndpoint('/api/user/traffic/logs', { num, last_id: lastId })
  getLotteryActivity = () => callEndpoint('/api/hall/activity/lottery/desc')
  lotteryActivityStart = () => callEndpoint('/api/hall/activity/lottery/start')
}
