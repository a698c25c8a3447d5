// A copy of the page's key-value entries that is on disk once a write has completed. The web
// engine writes local storage to disk seconds after a change, so a client killed soon after a
// sign-in lost the token it had just stored; an IndexedDB transaction with strict durability
// completes only after its data was written.

export interface DurableCopy {
  /** Every entry (null: removed), or nothing when no copy was made yet. */
  readAll(): Promise<Map<string, string | null> | undefined>
  /** Makes the copy hold exactly these entries. */
  replaceAll(entries: Map<string, string>): Promise<void>
  /** Writes in the order they are asked for; null records a removal. */
  put(key: string, value: string | null): Promise<void>
  /** Starts opening the store ahead of its first use (the engine opens it slowly once per run). */
  prepare?(): void
}

const DATABASE = 'morvane-page-store'
const ENTRIES = 'entries'
/** Present once the copy holds every entry (a copy cut short by a kill is not one). */
const COMPLETE = 'copy-complete'

function done(request: IDBRequest | IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    if (request instanceof IDBTransaction) {
      request.oncomplete = () => resolve()
      request.onabort = request.onerror = () => reject(request.error ?? new Error('the store write was aborted'))
    } else {
      request.onsuccess = () => resolve()
      request.onerror = () => reject(request.error ?? new Error('the store request failed'))
    }
  })
}

export class IndexedDbCopy implements DurableCopy {
  private database: Promise<IDBDatabase> | undefined

  constructor(private readonly factory: IDBFactory = indexedDB) {}

  async readAll(): Promise<Map<string, string | null> | undefined> {
    const tx = (await this.open()).transaction([ENTRIES, COMPLETE], 'readonly')
    const entries = new Map<string, string | null>()
    let complete = false
    const cursor = tx.objectStore(ENTRIES).openCursor()
    cursor.onsuccess = () => {
      const at = cursor.result
      if (!at) return
      entries.set(String(at.key), at.value === null ? null : String(at.value))
      at.continue()
    }
    const marker = tx.objectStore(COMPLETE).count()
    marker.onsuccess = () => (complete = marker.result > 0)
    await done(tx)
    return complete ? entries : undefined
  }

  async replaceAll(entries: Map<string, string>): Promise<void> {
    await this.write((tx) => {
      const store = tx.objectStore(ENTRIES)
      store.clear()
      for (const [key, value] of entries) store.put(value, key)
      tx.objectStore(COMPLETE).put(true, COMPLETE)
    })
  }

  put(key: string, value: string | null): Promise<void> {
    return this.write((tx) => tx.objectStore(ENTRIES).put(value, key))
  }

  prepare(): void {
    this.open().catch(() => undefined)
  }

  private async write(fill: (tx: IDBTransaction) => void): Promise<void> {
    const tx = (await this.open()).transaction([ENTRIES, COMPLETE], 'readwrite', { durability: 'strict' })
    fill(tx)
    await done(tx)
  }

  private open(): Promise<IDBDatabase> {
    this.database ??= new Promise((resolve, reject) => {
      const request = this.factory.open(DATABASE, 1)
      request.onupgradeneeded = () => {
        request.result.createObjectStore(ENTRIES)
        request.result.createObjectStore(COMPLETE)
      }
      request.onsuccess = () => resolve(request.result)
      request.onerror = () => reject(request.error ?? new Error('the store did not open'))
    })
    return this.database
  }
}

/** The engine's IndexedDB, where there is one (unit tests run without). */
export function pageDurableCopy(): DurableCopy | undefined {
  return typeof indexedDB === 'undefined' ? undefined : new IndexedDbCopy(indexedDB)
}
