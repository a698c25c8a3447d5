// What the native side sees of the connection: the parts its app:: calls reach (the tray's menu
// items and queries), and the state changes reported to it as they happen.
import { firstValueFrom, type Observable } from 'rxjs'
import type { HybridManager } from '@/bridge/HybridManager'
import type { HybridPageDelegate } from '@/bridge/HybridPageDelegate'
import { wireStateReports } from '@/bridge/stateReports'
import { ClashStateManager } from './ClashStateManager'
import { ClashTunManager } from './ClashTunManager'
import { connectRefusal, serverChoiceRefusal, showRefusal } from './connectChecks'
import { ClashDelayManager } from './delays/ClashDelayManager'
import { ClashServerManager } from './servers/ClashServerManager'
import { VipDialogManager } from './servers/VipDialogManager'
import { SettingRepository } from './SettingRepository'
import { VPNRepository } from './VPNRepository'

const done = (stream: Observable<void>) => firstValueFrom(stream, { defaultValue: undefined })

/** What the tray's connect and server items need besides the connection's own parts. */
export interface TrayPorts {
  /** The service's clock, ms. */
  serverTime(): number
  isSignedIn(): boolean
  toastInfo(text: string): void
}

export function connectionDelegate(ports: TrayPorts): Partial<HybridPageDelegate> {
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
    // The home switch's checks; what they refuse is shown the way the home tab shows it.
    connectRefusal: () => {
      const refusal = connectRefusal(ports.isSignedIn(), vpn().getAccount(), ports.serverTime())
      if (!refusal || refusal.kind === 'login') return refusal
      const views = {
        toastInfo: (text: string) => ports.toastInfo(text),
        showInvalidDialog: (text: string) => void state().showInvalidDialog(text),
      }
      return { kind: 'shown', show: () => showRefusal(refusal, views) }
    },
    // The server list's rule; a locked node offers the plans there and here alike.
    serverChoiceRefusal: (status) => {
      const refusal = serverChoiceRefusal(ports.isSignedIn(), status)
      if (!refusal || refusal.kind === 'login') return refusal
      return { kind: 'shown', show: () => VipDialogManager.getInstance().showDialog() }
    },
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
