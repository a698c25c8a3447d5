import { describe, expect, it } from 'vitest'
import { FLAGS, GENERIC_FLAG, flagOf } from '@/features/connection/views/serverList/nodeFlags'

describe('the flag table', () => {
  it('has a picture for each of the 249 region codes and the nine reserved ones', () => {
    expect(FLAGS.size).toBe(258)
    for (const code of ['ac', 'cp', 'dg', 'ea', 'eu', 'ic', 'ta', 'un', 'xk', 'jp', 'hk', 'us', 'gb']) {
      expect(FLAGS.get(code), code).toMatch(/\.svg/)
    }
    expect([...FLAGS.keys()].every((code) => /^[a-z]{2}$/.test(code))).toBe(true)
    expect(FLAGS.get('ea')).toBe(FLAGS.get('es'))
  })

  it('gives the generic flag to codes it does not hold', () => {
    expect(GENERIC_FLAG).toMatch(/xx\.svg/)
    expect(flagOf('JP')).toBe(GENERIC_FLAG)
    expect(flagOf('pc')).toBe(GENERIC_FLAG)
  })
})
