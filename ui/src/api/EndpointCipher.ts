/**
 * The list of server-configuration addresses is Base64 text of an AES-CBC
 * ciphertext (PKCS#7) of a JSON array of texts. Key: a 16-character ASCII
 * text followed by 16 zero bytes (AES-256); IV: a 16-character ASCII text.
 */
export async function decipherEndpoints(text: string, key: string, iv: string): Promise<unknown> {
  const keyBytes = new Uint8Array(32)
  keyBytes.set(ascii16(key, 'key'))
  const cryptoKey = await crypto.subtle.importKey('raw', keyBytes, { name: 'AES-CBC' }, false, ['decrypt'])
  const cipherBytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0))
  const plain = await crypto.subtle.decrypt({ name: 'AES-CBC', iv: ascii16(iv, 'IV') }, cryptoKey, cipherBytes)
  return JSON.parse(new TextDecoder().decode(plain)) as unknown
}

function ascii16(text: string, what: string): Uint8Array {
  if (text.length !== 16 || !/^[\x20-\x7e]+$/.test(text))
    throw new Error(`The endpoint ${what} must be 16 ASCII characters`)
  return new TextEncoder().encode(text)
}
