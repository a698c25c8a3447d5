// What the native side sees of the connection: the parts its app:: calls reach (the tray's menu
// items and queries), and the state changes reported to it as they happen.
import { firstValueFrom, type Observable } from 'rxjs'
import type { HybridManager } from '@/bridge/HybridManager'
import type { AccountState, BillingKind, HybridPageDelegate } from '@/bridge/HybridPageDelegate'
import { wireStateReports } from '@/bridge/stateReports'
import { I18nString, type I18nKey } from '@/i18n'
import { BillingType } from '@/records/enums'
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

/** Reports every change the tray mirrors: server list, active server, started flag, delays, mode, TUN. */
export function reportConnectionState(hybrid: HybridManager): void {
  const servers = ClashServerManager.getInstance()
  const vpn = VPNRepository.getInstance()
  wireStateReports(
    {
      servers: {
        on: (event, listener) =>
          servers.on(event, () =>
            (listener as (payload: unknown) => void)(
              event === 'ServersChanged' ? servers.getServers() : servers.getActiveServer(),
            ),
          ),
      },
      state: ClashStateManager.getInstance(),
      delays: ClashDelayManager.getInstance(),
      // A mode that was cleared has nothing to report (the tray keeps the last one).
      vpn: { on: (event, listener) => vpn.on(event, (mode) => mode !== undefined && listener(mode)) },
      settings: SettingRepository.getInstance(),
    },
    hybrid,
  )
}
