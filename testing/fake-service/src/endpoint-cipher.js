import { createCipheriv, createDecipheriv } from 'node:crypto';

// The list of server-configuration addresses travels enciphered: AES-256-CBC
// with PKCS#7 padding, Base64 text. The key is a 16-character ASCII text
// followed by 16 zero bytes; the IV is a 16-character ASCII text.
export const DEFAULT_ENDPOINT_KEY = 'mv7Qe2LxT9bR4sKd';
export const DEFAULT_ENDPOINT_IV = 'Zp3Wn8Hc1Fy6Ju0A';

function keyBytes(key) {
  const ascii = Buffer.from(key, 'ascii');
  if (ascii.length !== 16) throw new RangeError('the endpoint key must be 16 ASCII characters');
  return Buffer.concat([ascii, Buffer.alloc(16)]);
}

function ivBytes(iv) {
  const ascii = Buffer.from(iv, 'ascii');
  if (ascii.length !== 16) throw new RangeError('the endpoint IV must be 16 ASCII characters');
  return ascii;
}

export function encipherEndpoints(urls, key = DEFAULT_ENDPOINT_KEY, iv = DEFAULT_ENDPOINT_IV) {
  const cipher = createCipheriv('aes-256-cbc', keyBytes(key), ivBytes(iv));
  return Buffer.concat([cipher.update(JSON.stringify(urls), 'utf8'), cipher.final()]).toString('base64');
}

export function decipherEndpoints(text, key = DEFAULT_ENDPOINT_KEY, iv = DEFAULT_ENDPOINT_IV) {
  const decipher = createDecipheriv('aes-256-cbc', keyBytes(key), ivBytes(iv));
  const plain = Buffer.concat([decipher.update(Buffer.from(text, 'base64')), decipher.final()]);
  return JSON.parse(plain.toString('utf8'));
}
