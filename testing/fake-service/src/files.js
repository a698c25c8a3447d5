import { createHash } from 'node:crypto';
import { crc32, deflateSync } from 'node:zlib';

// Files behind download addresses: rule files and installers. Each address
// carries the file's SHA-256 in its query ("?sha256=<hex>") so the client
// can check what it downloaded.
export class FileStore {
  #files = new Map();

  put(name, content, contentType = 'application/octet-stream') {
    const bytes = Buffer.isBuffer(content) ? content : Buffer.from(content, 'utf8');
    const file = { name, bytes, contentType, sha256: sha256Hex(bytes) };
    this.#files.set(name, file);
    return file;
  }

  get(name) {
    return this.#files.get(name);
  }

  list() {
    return [...this.#files.values()].map(({ name, contentType, sha256, bytes }) => ({
      name,
      contentType,
      sha256,
      size: bytes.length,
    }));
  }

  // The download address of a stored file; `extra` query parameters (for
  // instance a mirror number) come before "sha256".
  url(base, name, extra = {}) {
    const file = this.#files.get(name);
    if (!file) throw new Error(`no file named ${name}`);
    const query = new URLSearchParams({ ...extra, sha256: file.sha256 });
    return `${base}/files/${name}?${query}`;
  }
}

export function sha256Hex(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

// A deterministic installer body: big enough for several progress reports.
export function installerBytes(size = 256 * 1024) {
  const bytes = Buffer.alloc(size);
  let x = 0x2545f491;
  for (let i = 0; i < size; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

// A real picture (the QR picture a payment gateway would hand out): a grey PNG of `size` pixels
// with a dark border and a dark centre square, so a saved copy can be told from a broken one.
export function payPictureBytes(size = 64) {
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size); // filter byte 0, then one grey byte per pixel
    for (let x = 0; x < size; x++) {
      const edge = x < 4 || y < 4 || x >= size - 4 || y >= size - 4;
      const centre = Math.abs(x - size / 2) < size / 6 && Math.abs(y - size / 2) < size / 6;
      row[1 + x] = edge || centre ? 0x20 : 0xe0;
    }
    rows.push(row);
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 0; // greyscale
  return Buffer.concat([
    Buffer.from('89504e470d0a1a0a', 'hex'),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
