// The delay shown for a node, in the units the server list shows.
export const DELAY_TESTING = -2
export const DELAY_FAILED = -1

/** A delay test asks the core with this limit, ms. */
export const DELAY_TEST_TIMEOUT_MS = 5000

/** Where nodes are measured when no server list names a test address (answers 204). */
export const BUILT_IN_TEST_URL = 'http://www.gstatic.com/generate_204'

/** A delay the core measured, as shown: a sixth of it; a failed measurement stays failed. */
export function shownDelay(measured: number): number {
  return measured === DELAY_FAILED ? DELAY_FAILED : Math.floor(measured / 6)
}

/**
 * A node that is not measured shows a number from the range the service gives it, after a wait
 * of that many ms plus 100; without a range (two numbers at least) it fails after the test limit.
 */
export function rangeDelay(range: readonly number[], random: number): { delay: number; afterMs: number } {
  if (range.length < 2) return { delay: DELAY_FAILED, afterMs: DELAY_TEST_TIMEOUT_MS }
  const lo = Math.min(range[0]!, range[1]!)
  const hi = Math.max(range[0]!, range[1]!)
  const delay = lo + Math.floor(random * (hi - lo + 1))
  return { delay, afterMs: delay + 100 }
}
