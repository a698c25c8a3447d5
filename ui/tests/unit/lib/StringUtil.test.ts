import { afterEach, describe, expect, it } from 'vitest'
import { StringUtil } from '@/lib/StringUtil'
import { FormatUtil } from '@/core/util/FormatUtil'
import { currentLanguage } from '@/i18n'

describe('number texts', () => {
  afterEach(() => (currentLanguage.value = 'en'))

  it.each([
    [1023, '1023B'],
    [1024, '1KB'],
    [1536, '1.5KB'],
    [1024 * 1024 - 1, '1023.99KB'],
    [5 * 1024 ** 3 + 1024 ** 3 / 4, '5.25GB'],
    [1024 ** 4, '1TB'],
    [3 * 1024 ** 5, '3PB'],
    [0, '0B'],
  ])('formatBytes(%d) = %s', (n, text) => {
    expect(FormatUtil.formatBytes(n)).toBe(text)
  })

  it.each([
    [1.999, 2, '1.99'],
    [2.1, 2, '2.1'],
    [2.0, 2, '2'],
    [2.3 - 0.1, 2, '2.2'],
    [12.34, 0, '12'],
    [-0.004, 2, '0'],
    [1e-7, 2, '0'],
    [123456789.129, 2, '123456789.12'],
  ])('formatString(%d, %d) = %s', (n, decimals, text) => {
    expect(StringUtil.formatString(n, decimals)).toBe(text)
  })

  it.each([
    [1.15 - 1, '0.15'],
    [1.005, '1'],
    [2.5, '2.5'],
    [9.999, '9.99'],
    [-1.005, '-1'],
    [0.1 + 0.2, '0.3'],
  ])('formatMoney(%d) cuts to %s', (n, text) => {
    expect(FormatUtil.formatMoney(n)).toBe(text)
  })

  it.each([
    [5, 2, '05'],
    [5, 1, '5'],
    [123, 2, '123'],
    [7, 3, '007'],
  ])('zeroNumber(%d, %d) = %s', (n, width, text) => {
    expect(StringUtil.zeroNumber(n, width)).toBe(text)
  })
})
