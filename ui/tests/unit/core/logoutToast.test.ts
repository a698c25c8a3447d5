import { describe, expect, it } from 'vitest'
import { logoutToastKey } from '@/core/logoutToast'
import { CommonUtil } from '@/lib/CommonUtil'

describe('logout toasts', () => {
  it.each([
    [0, 'logout_success'],
    [1, 'logout_outdated'],
    [2, 'logout_outdated'],
    [3, undefined],
    [4, undefined],
    [5, undefined],
  ])('code %d toasts %s', (code, key) => {
    expect(logoutToastKey(code)).toBe(key)
  })

  it('reports an unknown code as a fault', () => {
    const logged: string[] = []
    CommonUtil.setErrorLogger((text) => logged.push(text))
    expect(logoutToastKey(9)).toBeUndefined()
    expect(logged).toEqual(['unknown logout code: 9'])
  })
})
