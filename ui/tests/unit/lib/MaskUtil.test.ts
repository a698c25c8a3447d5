import { describe, expect, it } from 'vitest'
import { maskSecrets } from '@/lib/MaskUtil'

describe('secret masking', () => {
  it.each([
    ['{"token":"abc","key":"k"}', '{"token":"******","key":"k"}'],
    [
      '{"servers":[{"password":"p w","uuid":"u-1","port":443}]}',
      '{"servers":[{"password":"******","uuid":"******","port":443}]}',
    ],
    ['{"wrapper":"{\\"psk\\":\\"s\\"}"}', '{"wrapper":"{\\"psk\\":\\"******\\"}"}'],
    ['{"card_no":12345}', '{"card_no":"******"}'],
    ['email=a%40b&password=secret&code=1', 'email=a%40b&password=******&code=1'],
    ['plain text', 'plain text'],
  ])('%s', (text, masked) => {
    expect(maskSecrets(text)).toBe(masked)
  })
})
