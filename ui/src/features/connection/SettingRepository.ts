import { Emitter } from '@/core/util/Emitter'
import { TimeUtil } from '@/core/util/TimeUtil'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { AppSettingInfoProxy } from '@/state/AppSettingInfoProxy'
import { ApiManager } from '@/api/ApiManager'

let instance: SettingRepository | undefined

/** The TUN flags and the day the start-up statement was last shown. */
export class SettingRepository extends Emitter<{ EnableTunChanged: boolean }> {
  static getInstance(): SettingRepository {
    instance ??= new SettingRepository()
    return instance
  }

  /** Forgets the instance (tests). */
  static reset(): void {
    instance = undefined
  }

  constructor(private readonly serverTime: () => number = () => ApiManager.getInstance().getServerTime()) {
    super()
    this.settings().on('EnableTunChanged', (enable) => this.emit('EnableTunChanged', enable))
  }

  getEnableTun = () => this.settings().getEnableTun()
  setEnableTun = (enable: boolean) => this.settings().setEnableTun(enable)
  isGrantedTunPermission = () => this.settings().isGrantedTunPermission()
  setGrantedTunPermission = (granted: boolean) => this.settings().setGrantedTunPermission(granted)
  /** TUN off and the permission as a fresh installation has it; the core follows the flag. */
  resetTun = () => this.settings().resetTun()

  /** Whether the statement was shown on the current UTC day of the server's clock. */
  isStatementShowedToday(): boolean {
    return TimeUtil.isSameDay(AppInfoProxy.getInstance().getLastShowStatementTime(), this.serverTime())
  }

  onStatementShowed(): void {
    AppInfoProxy.getInstance().setLastShowStatementTime(this.serverTime())
  }

  private settings(): AppSettingInfoProxy {
    return AppSettingInfoProxy.getInstance()
  }
}
