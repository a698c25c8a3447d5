// Page state that the native side (the tray) mirrors. Each change is reported in a task of its
// own, after the task that made it and in the order of the changes: a big account's server list
// is some hundreds of KB of JSON, and writing it out inside the change's own task (a list's
// re-render, the re-selection of the stored server) made that task long. A kind of report that
// is still waiting when its state changes again goes once, with the newer state, after the
// others. Node delays, which come by the thousand in a big account's round of tests, are gathered
// for a moment; the latest value of each node is sent, a slice of them per task.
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

type Report = (kind: string | undefined, send: () => Promise<void>) => void

/**
 * Sends the reports one a task, in the order they were made. A report of a kind of state (the
 * servers, the mode, ...) replaces one of its kind that is still waiting: the native side mirrors
 * the state, the latest is what it needs. Reports without a kind all go.
 */
function reportsInOrder(): Report {
  const waiting: { kind: string | undefined; send: () => Promise<void> }[] = []
  let timer: ReturnType<typeof setTimeout> | undefined
  const sendNext = () => {
    timer = undefined
    const next = waiting.shift()
    if (next) drop(next.send())
    if (waiting.length > 0) timer = setTimeout(sendNext, 0)
  }
  return (kind, send) => {
    const older = kind === undefined ? -1 : waiting.findIndex((report) => report.kind === kind)
    if (older >= 0) waiting.splice(older, 1)
    waiting.push({ kind, send })
    timer ??= setTimeout(sendNext, 0)
  }
}

function delayReports(hybrid: HybridManager, report: Report) {
  const pending = new Map<string, number>()
  let gathering = false
  // Each slice holds its values from the moment it was made: a reset after it goes after it.
  const sendGathered = () => {
    gathering = false
    const delays = [...pending]
    pending.clear()
    for (let at = 0; at < delays.length; at += DELAY_REPORTS_PER_TASK) {
      const slice = delays.slice(at, at + DELAY_REPORTS_PER_TASK)
      report(undefined, async () => {
        for (const [name, delay] of slice) drop(hybrid.notifyNodeDelayChanged({ name, delay }))
      })
    }
  }
  return {
    /** What was gathered before a reset is outdated. */
    reset: () => {
      pending.clear()
      report(undefined, () => hybrid.notifyNodeDelayReset())
    },
    changed: ({ name, delay }: { name: string; delay: number }) => {
      pending.set(name, delay)
      if (gathering) return
      gathering = true
      setTimeout(sendGathered, DELAY_REPORT_GATHER_MS)
    },
  }
}

export function wireStateReports(sources: StateReportSources, hybrid: HybridManager): void {
  const report = reportsInOrder()
  const delays = delayReports(hybrid, report)
  sources.servers.on('ServersChanged', (servers) =>
    report('ServersChanged', () => hybrid.notifyServersChanged(servers)),
  )
  sources.servers.on('ActiveServerChanged', (server) =>
    report('ActiveServerChanged', () => hybrid.notifyActiveServerChanged(server)),
  )
  sources.state.on('ClashStartedChanged', (started) =>
    report('ClashStartedChanged', () => hybrid.notifyClashStartedChanged(started)),
  )
  sources.delays.on('DelayReset', delays.reset)
  sources.delays.on('NodeDelayChanged', delays.changed)
  sources.vpn.on('VPNModeChanged', (mode) => report('VPNModeChanged', () => hybrid.notifyClashModeChanged(mode)))
  sources.settings.on('EnableTunChanged', (enable) =>
    report('EnableTunChanged', () => hybrid.notifyClashEnableTunChanged(enable)),
  )
}
