/**
 * Counts taps that follow each other quickly; the Nth runs the action. A tap that comes `gapMs` or
 * more after the last counted one starts the count again (a monotonic clock, so a change of the
 * system time does not count).
 */
export class CountClickHelper {
  private count = 0
  private lastTap: number | undefined

  constructor(
    private readonly action: () => void,
    private readonly times = 8,
    private readonly gapMs = 300,
    private readonly now: () => number = () => performance.now(),
  ) {}

  tap(): void {
    const at = this.now()
    if (this.lastTap !== undefined && at - this.lastTap >= this.gapMs) this.count = 0
    this.count++
    if (this.count >= this.times) {
      this.count = 0
      this.lastTap = undefined
      this.action()
      return
    }
    this.lastTap = at
  }
}
