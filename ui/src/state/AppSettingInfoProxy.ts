import { Emitter } from '@/lib/Emitter'
import { AppSettingInfoBean } from './beans'
import { stateEnv } from './environment'
import { singleton } from './singleton'
import { StorageKeys } from './keys'
import { readEntry, writeEntry } from './localEntry'

const instance = singleton(() => new AppSettingInfoProxy())

/** The TUN switch and whether the system granted what TUN needs. */
export class AppSettingInfoProxy extends Emitter<{ EnableTunChanged: boolean }> {
  private data: AppSettingInfoBean =
    readEntry(StorageKeys.appSettingInfo, AppSettingInfoBean) ?? AppSettingInfoBean.jsonParse({})!

  static getInstance(): AppSettingInfoProxy {
    return instance.get()
  }

  getEnableTun = () => this.data.enableTun
  setEnableTun(enable: boolean): void {
    if (enable === this.data.enableTun) return
    this.save({ enableTun: enable })
    this.emit('EnableTunChanged', enable)
  }

  isGrantedTunPermission = () => this.data.isGrantedTunPermission
  setGrantedTunPermission = (granted: boolean) => this.save({ isGrantedTunPermission: granted })

  /** TUN off; the permission as a fresh installation has it. */
  resetTun(): void {
    this.setEnableTun(false)
    this.save({ isGrantedTunPermission: stateEnv().isWindows() })
  }

  private save(change: Partial<AppSettingInfoBean>): void {
    this.data = { ...this.data, ...change }
    writeEntry(StorageKeys.appSettingInfo, this.data)
  }
}
