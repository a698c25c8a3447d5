import { describe, expect, it } from 'vitest'
import { maskedJson, maskSecrets, maskValue } from '@/lib/MaskUtil'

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

describe('masked JSON text', () => {
  it.each([
    [{ ret: 1, data: { token: 't', nodes: [{ name: 'A', password: 'p', uuid: 'u', port: 1, psk: null }] } }],
    [{ wrapper: '{"psk":"s","name":"n"}', form: 'a=1&password=x', bytes: new Uint8Array(3) }],
    [[{ Authorization: 'Bearer x' }, 'plain', 5, true, null]],
    ['{"token":"inside a text"}'],
    [undefined],
  ])('is the text of the masked copy: %j', (value) => {
    expect(maskedJson(value)).toBe(JSON.stringify(maskValue(value)))
    expect(maskedJson(value) ?? '').not.toMatch(/"(p|u|t|x|s|Bearer x|inside a text)"/)
  })
})
