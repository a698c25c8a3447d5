import type { Schema } from '@/lib/schema'
import { Emitter } from '@/lib/Emitter'
import { ClashMode, EnhancedMode, Route } from '@/records/enums'
import { AppInfoBean, VpnServer, type NoticeShowedBean, type RuleKind } from './beans'
import { stateEnv } from './environment'
import { singleton } from './singleton'
import { StorageKeys } from './keys'
import { readEntry, writeEntry } from './localEntry'
import { createMachineCode, MACHINE_CODE_LENGTH } from './MachineCode'

type Events = {
  RouteChanged: Route
  EnhancedModeChanged: EnhancedMode
  VPNModeChanged: ClashMode | undefined
  VPNServerChanged: VpnServer | undefined
}

const instance = singleton(() => new AppInfoProxy())

/** The app's own state: route, DNS mode, proxy mode, chosen server, rule files, codes. */
export class AppInfoProxy extends Emitter<Events> {
  private bean: AppInfoBean

  static getInstance(): AppInfoProxy {
    return instance.get()
  }

  constructor() {
    super()
    const stored = readEntry(StorageKeys.appInfo, AppInfoBean)
    if (stored) {
      this.bean = stored.vpnMode === undefined ? { ...stored, vpnMode: defaultProxyMode() } : stored
    } else {
      this.bean = AppInfoBean.jsonParse({ vpnMode: defaultProxyMode(), machineCode: newMachineCode() })!
      this.save()
    }
  }

  get<K extends keyof AppInfoBean>(field: K): AppInfoBean[K] {
    return this.bean[field]
  }

  /** Writes only a changed value; tells whether it changed. */
  set<K extends keyof AppInfoBean>(field: K, value: AppInfoBean[K]): boolean {
    const schema = AppInfoBean.schema.shape[field] as unknown as Schema<AppInfoBean[K]>
    if (schema.equals(this.bean[field], value)) return false
    this.bean = { ...this.bean, [field]: value }
    this.save()
    return true
  }

  getChannelCode = () => this.bean.channelCode
  setChannelCode = (code: string | undefined) => void this.set('channelCode', code)

  /** Created and stored on first use. */
  getMachineCode(): string {
    if (this.bean.machineCode === undefined) this.set('machineCode', newMachineCode())
    return this.bean.machineCode!
  }

  getLastSuccessServerConfigUrl = () => this.bean.lastSuccessServerConfigUrl
  setLastSuccessServerConfigUrl = (url: string | undefined) => void this.set('lastSuccessServerConfigUrl', url)

  getLastSuccessRuleUrl = (kind: RuleKind) => this.bean[`lastSuccess${kind}RuleUrl`]
  getLastSuccessRulePath = (kind: RuleKind) => this.bean[`lastSuccess${kind}RulePath`]
  setLastSuccessRule(kind: RuleKind, url: string | undefined, path: string | undefined): void {
    this.set(`lastSuccess${kind}RuleUrl`, url)
    this.set(`lastSuccess${kind}RulePath`, path)
  }

  getRoute = () => this.bean.route
  setRoute(route: Route): void {
    if (this.set('route', route)) this.emit('RouteChanged', route)
  }

  getEnhancedMode = () => this.bean.enhancedMode
  setEnhancedMode(mode: EnhancedMode): void {
    if (this.set('enhancedMode', mode)) this.emit('EnhancedModeChanged', mode)
  }

  getVpnMode = () => this.bean.vpnMode
  setVpnMode(mode: ClashMode | undefined): void {
    if (this.set('vpnMode', mode)) this.emit('VPNModeChanged', mode)
  }

  getVpnServer = () => this.bean.vpnServer
  setVpnServer(server: VpnServer | undefined): void {
    if (this.set('vpnServer', server)) this.emit('VPNServerChanged', server)
  }

  getLastShowStatementTime = () => this.bean.lastShowStatementTime
  setLastShowStatementTime = (time: number) => void this.set('lastShowStatementTime', time)

  getLastNoticeShowed = () => this.bean.lastNoticeShowed
  setLastNoticeShowed = (showed: NoticeShowedBean | undefined) => void this.set('lastNoticeShowed', showed)

  private save(): void {
    writeEntry(StorageKeys.appInfo, this.bean)
  }
}

function newMachineCode(): string {
  return createMachineCode(stateEnv().randomBytes(MACHINE_CODE_LENGTH))
}

function defaultProxyMode(): ClashMode {
  return ClashMode.GLOBAL
}
