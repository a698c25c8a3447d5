/**
 * Runs an action after `count` taps that each follow the previous one by less than `gapMs`
 * (a hidden trigger). A slower tap starts the count again at one. The gaps are measured on a
 * monotonic clock, so a change of the wall clock neither fires nor breaks a sequence.
 */
export class CountClickHelper {
  private taps = 0
  private lastTap: number | undefined

  constructor(
    private readonly action: () => void,
    private readonly count = 8,
    private readonly gapMs = 300,
    private readonly now: () => number = () => performance.now(),
  ) {}

  click(): void {
    const at = this.now()
    if (this.lastTap !== undefined && at - this.lastTap >= this.gapMs) this.taps = 0
    this.taps++
    if (this.taps >= this.count) {
      this.taps = 0
      this.lastTap = undefined
      this.action()
      return
    }
    this.lastTap = at
  }
}
