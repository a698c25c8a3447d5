/**
 * The service's clock as the page sees it: a monotonic clock plus the delta
 * learned from the `timestamp` header of API answers. Before the first such
 * answer it is the system clock.
 */
export class ServerTime {
  private delta: number | undefined

  constructor(
    private readonly monotonic: () => number = () => Math.floor(performance.now()),
    private readonly systemNow: () => number = () => Date.now(),
  ) {}

  now(): number {
    return this.delta === undefined ? this.systemNow() : this.monotonic() + this.delta
  }

  /** Monotonic ms; take one before sending and hand it to `onAnswer`. */
  mark(): number {
    return this.monotonic()
  }

  /**
   * The server stamped its answer with `timestamp` somewhere between sending
   * (t0) and receiving (t1); the middle of that span is the best guess.
   */
  onAnswer(t0: number, timestamp: string | undefined): void {
    if (timestamp === undefined || !/^-?\d+$/.test(timestamp.trim())) return
    const stamped = Number(timestamp.trim())
    if (!Number.isSafeInteger(stamped)) return
    const t1 = this.monotonic()
    this.setDelta(stamped + (t1 - t0) / 2 - t1)
  }

  setDelta(delta: number): void {
    this.delta = delta
  }

  hasDelta(): boolean {
    return this.delta !== undefined
  }
}
