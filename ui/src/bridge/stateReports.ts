// Page state that the native side (the tray) mirrors: each change is reported as it happens,
// but for node delays, which come by the thousand in a big account's round of tests: they are
// gathered for a moment, the latest value of each node is sent, a slice of them per task.
// The reports are not awaited; a failed report is dropped, the next change sends the state again.
import type { HybridManager } from './HybridManager'

/** How long delay changes are gathered before they are sent, ms. */
export const DELAY_REPORT_GATHER_MS = 200
/** Delay reports sent in one task; the rest follow in the next. */
export const DELAY_REPORTS_PER_TASK = 50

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

const drop = (report: Promise<void>) => void report.catch(() => undefined)

function delayReports(hybrid: HybridManager) {
  const pending = new Map<string, number>()
  let timer: ReturnType<typeof setTimeout> | undefined
  const sendSome = () => {
    timer = undefined
    let sent = 0
    for (const [name, delay] of pending) {
      pending.delete(name)
      drop(hybrid.notifyNodeDelayChanged({ name, delay }))
      if (++sent === DELAY_REPORTS_PER_TASK) break
    }
    if (pending.size > 0) timer = setTimeout(sendSome, 0)
  }
  return {
    /** A reset goes at once; what was gathered before it is outdated. */
    reset: () => {
      pending.clear()
      drop(hybrid.notifyNodeDelayReset())
    },
    changed: ({ name, delay }: { name: string; delay: number }) => {
      pending.set(name, delay)
      timer ??= setTimeout(sendSome, DELAY_REPORT_GATHER_MS)
    },
  }
}

export function wireStateReports(sources: StateReportSources, hybrid: HybridManager): void {
  const delays = delayReports(hybrid)
  sources.servers.on('ServersChanged', (servers) => drop(hybrid.notifyServersChanged(servers)))
  sources.servers.on('ActiveServerChanged', (server) => drop(hybrid.notifyActiveServerChanged(server)))
  sources.state.on('ClashStartedChanged', (started) => drop(hybrid.notifyClashStartedChanged(started)))
  sources.delays.on('DelayReset', delays.reset)
  sources.delays.on('NodeDelayChanged', delays.changed)
  sources.vpn.on('VPNModeChanged', (mode) => drop(hybrid.notifyClashModeChanged(mode)))
  sources.settings.on('EnableTunChanged', (enable) => drop(hybrid.notifyClashEnableTunChanged(enable)))
}
