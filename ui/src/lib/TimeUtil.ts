const HOUR = 3600000
const DAY = 86400000

export const TimeUtil = {
  MILLISECONDS_OF_SECOND: 1000,
  MILLISECONDS_OF_MINUTE: 60000,
  MILLISECONDS_OF_HOUR: HOUR,
  MILLISECONDS_OF_DAY: DAY,
  MILLISECONDS_OF_YEAR: 365 * DAY,

  /** Whole milliseconds of a monotonic clock since the page started. */
  getTimeSourceValue(): number {
    return Math.floor(performance.now())
  },

  /** Whether two instants fall in one day when days begin at `hour`:00 UTC. */
  isSameDayByHour(a: number, b: number, hour: number): boolean {
    const later = Math.max(a, b)
    const earlier = Math.min(a, b)
    const date = new Date(later)
    let boundary = Date.UTC(date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate(), hour)
    if (date.getUTCHours() < hour) boundary -= DAY
    return earlier >= boundary
  },

  isSameDay(a: number, b: number): boolean {
    return TimeUtil.isSameDayByHour(a, b, 0)
  },

  /** Whole days between the UTC midnights of the two instants (b's day minus a's day). */
  getDeltaDayAtZero(a: number, b: number): number {
    return Math.round((Math.floor(b / DAY) * DAY - Math.floor(a / DAY) * DAY) / DAY)
  },
}
