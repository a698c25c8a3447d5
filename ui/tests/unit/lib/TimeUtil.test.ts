import { describe, expect, it } from 'vitest'
import { TimeUtil } from '@/lib/TimeUtil'

describe('days in UTC', () => {
  const at = (text: string) => Date.parse(text)

  it.each([
    ['2024-03-01T23:59:00Z', '2024-03-02T00:01:00Z', 0, false],
    ['2024-03-02T00:01:00Z', '2024-03-02T23:59:00Z', 0, true],
    ['2024-03-02T23:59:00Z', '2024-03-02T00:01:00Z', 0, true],
    ['2024-12-31T23:00:00Z', '2025-01-01T01:00:00Z', 0, false],
    ['2024-03-02T03:00:00Z', '2024-03-02T05:00:00Z', 4, false],
    ['2024-03-01T05:00:00Z', '2024-03-02T03:59:00Z', 4, true],
    ['2024-03-01T03:00:00Z', '2024-03-02T03:59:00Z', 4, false],
  ])('isSameDayByHour(%s, %s, %d) = %s', (a, b, hour, same) => {
    expect(TimeUtil.isSameDayByHour(at(a), at(b), hour)).toBe(same)
  })

  it.each([
    ['2024-03-01T23:59:00Z', '2024-03-02T00:01:00Z', 1],
    ['2024-03-02T00:01:00Z', '2024-03-02T23:59:00Z', 0],
    ['2024-02-28T12:00:00Z', '2024-03-01T01:00:00Z', 2],
    ['2024-03-05T12:00:00Z', '2024-03-01T01:00:00Z', -4],
  ])('getDeltaDayAtZero(%s, %s) = %d', (a, b, days) => {
    expect(TimeUtil.getDeltaDayAtZero(at(a), at(b))).toBe(days)
  })
})
