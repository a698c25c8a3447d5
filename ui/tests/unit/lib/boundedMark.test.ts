import { describe, expect, it } from 'vitest'
import { MARKS_KEPT, markKeepingLatest } from '@/lib/boundedMark'

describe('marks made per event', () => {
  it('keep only the latest of their name, in order, however many were made', () => {
    for (let at = 1; at <= MARKS_KEPT * 3 + 2; at++) markKeepingLatest('slide', { startTime: at, detail: `#${at}` })
    const marks = performance.getEntriesByName('slide', 'mark') as PerformanceMark[]
    expect(marks).toHaveLength(MARKS_KEPT)
    expect(marks.map((m) => m.detail)).toEqual(
      Array.from({ length: MARKS_KEPT }, (_, i) => `#${MARKS_KEPT * 2 + 3 + i}`),
    )
    performance.clearMarks('slide')
  })
})
