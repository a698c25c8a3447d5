// A copy of the page's key-value entries that is on disk once a write has completed. The web
// engine writes local storage to disk seconds after a change, so a client killed soon after a
// sign-in lost the token it had just stored; an IndexedDB transaction with strict durability
// completes only after its data was written.

// Writes are numbered (local storage keeps the count): the copy records the number of the last
// write up to which it holds every one. A write it missed (an IndexedDB failure, a renderer that
// ended between the two writes) leaves it behind local storage, which then wins at the next start.

export interface CopyContents {
  /** Every entry; null: removed. */
  entries: Map<string, string | null>
  /** The copy holds every write up to this one; none for a copy of a version that did not count. */
  whole: number | undefined
}

export interface DurableCopy {
  /** The copy, or nothing when no copy was made yet. */
  readAll(): Promise<CopyContents | undefined>
  /** Makes the copy hold exactly these entries, whole up to write `whole`. */
  replaceAll(entries: Map<string, string>, whole: number): Promise<void>
  /**
   * Write number `write`, in the order they are asked for; null records a removal. True when the
   * copy is whole up to it (it was whole up to the write before).
   */
  put(key: string, value: string | null, write: number): Promise<boolean>
  /** Starts opening the store ahead of its first use (the engine opens it slowly once per run). */
  prepare?(): void
}

const DATABASE = 'morvane-page-store'
const ENTRIES = 'entries'
/** What the copy is: COMPLETE once it held every entry (a copy cut short by a kill is not one), WHOLE its count. */
const COMPLETE = 'copy-complete'
const WHOLE = 'whole-up-to'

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

  async readAll(): Promise<CopyContents | undefined> {
    const tx = (await this.open()).transaction([ENTRIES, COMPLETE], 'readonly')
    const entries = new Map<string, string | null>()
    const cursor = tx.objectStore(ENTRIES).openCursor()
    cursor.onsuccess = () => {
      const at = cursor.result
      if (!at) return
      entries.set(String(at.key), at.value === null ? null : String(at.value))
      at.continue()
    }
    const complete = tx.objectStore(COMPLETE).get(COMPLETE)
    const whole = tx.objectStore(COMPLETE).get(WHOLE)
    await done(tx)
    if (complete.result === undefined) return undefined
    return { entries, whole: typeof whole.result === 'number' ? whole.result : undefined }
  }

  async replaceAll(entries: Map<string, string>, whole: number): Promise<void> {
    await this.write((tx) => {
      const store = tx.objectStore(ENTRIES)
      store.clear()
      for (const [key, value] of entries) store.put(value, key)
      tx.objectStore(COMPLETE).put(true, COMPLETE)
      tx.objectStore(COMPLETE).put(whole, WHOLE)
    })
  }

  async put(key: string, value: string | null, write: number): Promise<boolean> {
    let whole = false
    await this.write((tx) => {
      tx.objectStore(ENTRIES).put(value, key)
      const marker = tx.objectStore(COMPLETE)
      const before = marker.get(WHOLE)
      before.onsuccess = () => {
        if (before.result !== write - 1) return
        marker.put(write, WHOLE)
        whole = true
      }
    })
    return whole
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
