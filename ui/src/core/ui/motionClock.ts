/**
 * One timer for every stepped motion of the page. Where the window is composited in software, a
 * frame costs about the same however little of it moves, so the motions draw on a shared grid of
 * ticks: changes asked for the same tick are made in one task and drawn as one frame, and no
 * timer runs while nothing moves.
 */
export const MOTION_TICK_MS = 100

export interface MotionTimer {
  now(): number
  setTimeout(run: () => void, ms: number): unknown
  clearTimeout(handle: unknown): void
}

interface Pending {
  tick: number
  draw: (tick: number) => void
}

export class MotionClock {
  private pending: Pending[] = []
  private armed: { tick: number; handle: unknown } | undefined

  constructor(private readonly timer: MotionTimer) {}

  /** The tick at or after `time` (ms on the timer's clock). */
  static tickAtOrAfter(time: number): number {
    return Math.ceil(time / MOTION_TICK_MS) * MOTION_TICK_MS
  }

  now(): number {
    return this.timer.now()
  }

  /** Runs `draw` with the tick at the first tick at or after `time`; the returned function cancels it. */
  at(time: number, draw: (tick: number) => void): () => void {
    const entry: Pending = { tick: MotionClock.tickAtOrAfter(time), draw }
    this.pending.push(entry)
    this.arm()
    return () => {
      const at = this.pending.indexOf(entry)
      if (at < 0) return
      this.pending.splice(at, 1)
      this.arm()
    }
  }

  /**
   * Runs `draw` `count` times, `stepMs` apart, the first a step after `start`; the returned
   * function cancels the steps still to come.
   */
  steps(start: number, stepMs: number, count: number, draw: (step: number, tick: number) => void): () => void {
    let cancel = () => {}
    const run = (step: number) => {
      cancel = this.at(start + step * stepMs, (tick) => {
        draw(step, tick)
        if (step < count) run(step + 1)
      })
    }
    run(1)
    return () => cancel()
  }

  private arm(): void {
    const next = this.pending.reduce((earliest, entry) => Math.min(earliest, entry.tick), Infinity)
    if (this.armed?.tick === next) return
    if (this.armed) this.timer.clearTimeout(this.armed.handle)
    this.armed = undefined
    if (next === Infinity) return
    this.armed = { tick: next, handle: this.timer.setTimeout(() => this.fire(), Math.max(0, next - this.timer.now())) }
  }

  private fire(): void {
    this.armed = undefined
    // A timer may fire a little early; what is due by the next tick's start is drawn now.
    const due = this.timer.now() + MOTION_TICK_MS / 2
    const ready = this.pending.filter((entry) => entry.tick <= due)
    this.pending = this.pending.filter((entry) => entry.tick > due)
    for (const entry of ready) {
      try {
        entry.draw(entry.tick)
      } catch (error) {
        reportError(error)
      }
    }
    this.arm()
  }
}

/** The page's clock. */
export const motionClock = new MotionClock({
  now: () => performance.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
})
