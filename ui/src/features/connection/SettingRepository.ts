import { ApiManager } from '@/api/ApiManager'
import { Emitter } from '@/lib/Emitter'
import { TimeUtil } from '@/lib/TimeUtil'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { AppSettingInfoProxy } from '@/state/AppSettingInfoProxy'
import { singleton } from '@/state/singleton'

const instance = singleton(() => new SettingRepository())

/** TUN settings and the start-up statement's date. */
export class SettingRepository extends Emitter<{ EnableTunChanged: boolean }> {
  static getInstance(): SettingRepository {
    return instance.get()
  }

  constructor() {
    super()
    AppSettingInfoProxy.getInstance().on('EnableTunChanged', (enable) => this.emit('EnableTunChanged', enable))
  }

  getEnableTun = () => AppSettingInfoProxy.getInstance().getEnableTun()
  setEnableTun = (enable: boolean) => AppSettingInfoProxy.getInstance().setEnableTun(enable)
  isGrantedTunPermission = () => AppSettingInfoProxy.getInstance().isGrantedTunPermission()
  setGrantedTunPermission = (granted: boolean) => AppSettingInfoProxy.getInstance().setGrantedTunPermission(granted)
  resetTun = () => AppSettingInfoProxy.getInstance().resetTun()

  /** The statement was shown on this UTC day of the server's clock. */
  isStatementShowedToday(): boolean {
    const last = AppInfoProxy.getInstance().getLastShowStatementTime()
    return last > 0 && TimeUtil.isSameDay(last, ApiManager.getInstance().getServerTime())
  }

  onStatementShowed(): void {
    AppInfoProxy.getInstance().setLastShowStatementTime(ApiManager.getInstance().getServerTime())
  }
}
