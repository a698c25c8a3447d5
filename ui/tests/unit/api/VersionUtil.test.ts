import { afterEach, describe, expect, it } from 'vitest'
import { ApiManager } from '@/api/ApiManager'
import { compareVersions } from '@/api/VersionUtil'

afterEach(() => ApiManager.resetInstance())

describe('version comparison', () => {
  it.each([
    ['2.3.3', '2.3.10', -1],
    ['2.3.3', '2.3.3', 0],
    ['2.10.0', '2.9.9', 1],
    ['10.0.0', '9.99.99', 1],
    ['2.3.3', '3.0.0', -1],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign)
  })

  it('refuses a text that is not three numbers', () => {
    expect(() => compareVersions('2.3', '2.3.3')).toThrow('Not a version: 2.3')
  })
})
