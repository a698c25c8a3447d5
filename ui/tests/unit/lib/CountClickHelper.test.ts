import { describe, expect, it } from 'vitest'
import { CountClickHelper } from '@/lib/CountClickHelper'

/** Taps at the given gaps (the first tap at 0) and the taps after which the action ran. */
function fired(count: number, gapMs: number, gaps: number[]): number[] {
  let now = 1_000
  let tap = 0
  const runs: number[] = []
  const helper = new CountClickHelper(
    () => runs.push(tap),
    count,
    gapMs,
    () => now,
  )
  for (const gap of gaps) {
    now += gap
    tap++
    helper.tap()
  }
  return runs
}

describe('CountClickHelper', () => {
  it.each([
    ['8 taps 299 ms apart', 8, 300, [0, 299, 299, 299, 299, 299, 299, 299], [8]],
    [
      'one gap of 300 ms restarts the count at that tap',
      8,
      300,
      [0, 100, 100, 300, 100, 100, 100, 100, 100, 100, 100],
      [11],
    ],
    ['7 taps do nothing', 8, 300, [0, 10, 10, 10, 10, 10, 10], []],
    ['after it ran, the next tap is tap one again', 8, 300, [...Array(8).fill(10), ...Array(8).fill(10)], [8, 16]],
    ['5 taps 900 ms apart with a limit of 1000 ms', 5, 1000, [0, 900, 900, 900, 900], [5]],
    ['a gap of 1000 ms restarts', 5, 1000, [0, 900, 900, 1000, 900, 900, 900, 900], [8]],
  ])('%s', (_case, count, gapMs, gaps, runs) => expect(fired(count, gapMs, gaps)).toEqual(runs))

  it('counts eight taps within 300 ms each by default', () => {
    let now = 0
    let runs = 0
    const helper = new CountClickHelper(
      () => runs++,
      undefined,
      undefined,
      () => (now += 299),
    )
    for (let i = 0; i < 8; i++) helper.tap()
    expect(runs).toBe(1)
  })
})
