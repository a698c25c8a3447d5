// What the native side's app:: calls reach of the connection (the tray's menu items and queries).
import { firstValueFrom, type Observable } from 'rxjs'
import { BillingType } from '@/api/enums'
import type { AccountState, BillingKind, HybridPageDelegate } from '@/bridge/HybridPageDelegate'
import { I18nString, type I18nKey } from '@/i18n'
import type { AccountInfoBean } from '@/state/beans'
import { AccountValidity } from './accountValidity'
import { ClashStateManager } from './ClashStateManager'
import { ClashTunManager } from './ClashTunManager'
import { ClashDelayManager } from './delays/ClashDelayManager'
import { ClashServerManager } from './servers/ClashServerManager'
import { VipDialogManager } from './servers/VipDialogManager'
import { SettingRepository } from './SettingRepository'
import { VPNRepository } from './VPNRepository'

const BILLING_KINDS: Record<number, BillingKind> = {
  [BillingType.TIME]: 'TIME',
  [BillingType.TRAFFIC]: 'TRAFFIC',
  [BillingType.TABP]: 'TABP',
}

/** The plan as the connect checks of the tray's connect item read it. */
export function accountState(account: AccountInfoBean | undefined, now: number): AccountState | undefined {
  if (!account) return undefined
  return {
    billingType: BILLING_KINDS[account.billing_type] ?? String(account.billing_type),
    timeUsedUp: !AccountValidity.isTimeValid(account, now),
    trafficUsedUp: !AccountValidity.isTrafficValid(account),
  }
}

const done = (stream: Observable<void>) => firstValueFrom(stream, { defaultValue: undefined })

export function connectionDelegate(serverTime: () => number): Partial<HybridPageDelegate> {
  const vpn = () => VPNRepository.getInstance()
  const servers = () => ClashServerManager.getInstance()
  const state = () => ClashStateManager.getInstance()
  const delays = () => ClashDelayManager.getInstance()
  return {
    getMode: () => vpn().getVpnMode(),
    setMode: (mode) => vpn().setVpnMode(mode),
    getServers: () => servers().getServers(),
    getActiveServer: () => servers().getActiveServer(),
    activeServer: ({ labelCode, name }) => done(servers().activeServer({ labelCode, proxyName: name })),
    isClashStarted: () => state().isClashStarted(),
    startClash: () => done(state().startClash()),
    stopClash: () => done(state().stopClash()),
    getEnableTun: () => SettingRepository.getInstance().getEnableTun(),
    setEnableTun: (enable) => done(ClashTunManager.getInstance().setEnableTun(enable)),
    getNodeDelay: (name) => delays().getNodeDelay(name),
    delayTestAll: () => delays().delayTestAll(),
    getAccount: () => accountState(vpn().getAccount(), serverTime()),
    showVipDialog: () => VipDialogManager.getInstance().showDialog(),
    showInvalidDialog: (key) => void state().showInvalidDialog(I18nString(key as I18nKey)),
  }
}
