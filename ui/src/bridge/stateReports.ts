// Page state that the native side (the tray) mirrors: each change is reported as it happens.
// The reports are not awaited; a failed report is dropped, the next change sends the state again.
import type { HybridManager } from './HybridManager'

interface Source<Events extends Record<string, unknown>> {
  on<K extends keyof Events>(event: K, listener: (payload: Events[K]) => void): void
}

export interface StateReportSources {
  /** ClashServerManager */
  servers: Source<{ ServersChanged: unknown; ActiveServerChanged: unknown }>
  /** ClashStateManager */
  state: Source<{ ClashStartedChanged: boolean }>
  /** ClashDelayManager */
  delays: Source<{ DelayReset: void; NodeDelayChanged: { name: string; delay: number } }>
  /** VPNRepository */
  vpn: Source<{ VPNModeChanged: string }>
  /** SettingRepository */
  settings: Source<{ EnableTunChanged: boolean }>
}

export function wireStateReports(sources: StateReportSources, hybrid: HybridManager): void {
  const drop = (report: Promise<void>) => void report.catch(() => undefined)
  sources.servers.on('ServersChanged', (servers) => drop(hybrid.notifyServersChanged(servers)))
  sources.servers.on('ActiveServerChanged', (server) => drop(hybrid.notifyActiveServerChanged(server)))
  sources.state.on('ClashStartedChanged', (started) => drop(hybrid.notifyClashStartedChanged(started)))
  sources.delays.on('DelayReset', () => drop(hybrid.notifyNodeDelayReset()))
  sources.delays.on('NodeDelayChanged', (delay) => drop(hybrid.notifyNodeDelayChanged(delay)))
  sources.vpn.on('VPNModeChanged', (mode) => drop(hybrid.notifyClashModeChanged(mode)))
  sources.settings.on('EnableTunChanged', (enable) => drop(hybrid.notifyClashEnableTunChanged(enable)))
}
