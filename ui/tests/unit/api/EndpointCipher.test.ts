import { describe, expect, it } from 'vitest'
import { decipherEndpoints } from '@/api/EndpointCipher'

// Made with: openssl enc -aes-256-cbc -K <hex of the key + 16 zero bytes> -iv <hex of the IV> -base64
const KEY = 'mv7Qe2LxT9bR4sKd'
const IV = 'Zp3Wn8Hc1Fy6Ju0A'
const TEXT = 'ZcR/nNq9oNDhP1pWA8kc6YvFf63SzGP1GLq3jpdsp1b9g3ogAuaRTk6BTpIRRxBU'

describe('endpoint list cipher', () => {
  it('deciphers with a 16-character key padded by zero bytes', async () => {
    expect(await decipherEndpoints(TEXT, KEY, IV)).toEqual(['http://127.0.0.1:1/a', 'http://127.0.0.1:1/b'])
  })

  it.each([
    ['a wrong key', TEXT, 'mv7Qe2LxT9bR4sKx', IV],
    ['a short key', TEXT, 'short', IV],
    ['text that is not Base64', '%%%', KEY, IV],
  ])('fails with %s', async (_name, text, key, iv) => {
    await expect(decipherEndpoints(text, key, iv)).rejects.toBeTruthy()
  })
})
