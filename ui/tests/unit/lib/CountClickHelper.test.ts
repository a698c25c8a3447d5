import { describe, expect, it } from 'vitest'
import { CountClickHelper } from '@/lib/CountClickHelper'

describe('CountClickHelper', () => {
  it.each([
    ['five taps 900 ms apart', [0, 900, 900, 900, 900], 1],
    ['a gap of 1000 ms restarts the count', [0, 900, 900, 900, 1000], 0],
    ['counting again after the gap', [0, 900, 900, 900, 1000, 900, 900, 900, 900], 1],
    ['the first tap after a reset counts as the first', [0, 1, 1, 1, 1, 5000, 1, 1, 1, 1], 2],
  ])('%s', (_case, gaps, actions) => {
    let now = 0
    let fired = 0
    const helper = new CountClickHelper(
      () => fired++,
      5,
      1000,
      () => now,
    )
    for (const gap of gaps) {
      now += gap
      helper.tap()
    }
    expect(fired).toBe(actions)
  })
})
