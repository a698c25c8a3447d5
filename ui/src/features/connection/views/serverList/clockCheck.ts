// When most delay tests fail, a wrong machine clock is a likely cause (the proxies' handshakes
// check it): the machine's clock is compared with the service's and the user is told.

/** Share of failed tests from which the clock is checked. */
export const FAILED_SHARE = 0.8
/** A difference from the service's clock this large counts as wrong, ms. */
export const CLOCK_SKEW_LIMIT_MS = 60_000

export interface FailedRatio {
  totalCount: number
  failedCount: number
}

export function mostlyFailed({ totalCount, failedCount }: FailedRatio): boolean {
  return totalCount > 0 && failedCount / totalCount >= FAILED_SHARE
}

export function clockSkewed(machineMs: number, serverMs: number): boolean {
  return Math.abs(machineMs - serverMs) >= CLOCK_SKEW_LIMIT_MS
}

export interface ClockCheckDeps {
  /** The machine's clock, read by the native side. */
  machineClock(): Promise<number>
  serverTime(): number
  /** Opens the dialog; `closed` runs when it has gone. */
  warn(closed: () => void): void
  toastError(error: unknown): void
}

/** One check at a time, and none while its dialog is open. */
export class ClockCheck {
  private busy = false
  private closed = false

  constructor(private readonly deps: ClockCheckDeps) {}

  async onFailedRatio(ratio: FailedRatio): Promise<void> {
    if (this.busy || this.closed || !mostlyFailed(ratio)) return
    this.busy = true
    let warned = false
    try {
      const machine = await this.deps.machineClock()
      if (!this.closed && clockSkewed(machine, this.deps.serverTime())) {
        warned = true
        this.deps.warn(() => (this.busy = false))
      }
    } catch (error) {
      if (!this.closed) this.deps.toastError(error)
    } finally {
      if (!warned) this.busy = false
    }
  }

  /** The view has closed: a read still running warns of nothing. */
  close(): void {
    this.closed = true
  }
}
