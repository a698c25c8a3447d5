import { createHash } from 'node:crypto';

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
