// The page's key-value entries: local storage, read and written at once, and beside it a durable
// copy (durableCopy.ts) that is on disk once a write has completed. The engine writes local
// storage to disk seconds after a change, so at start the copy is put back over it, unless the
// copy missed a write local storage has: then local storage wins and the copy is made whole again.
import type { DurableCopy } from './durableCopy'

/** The number of the last write through this service, in local storage beside the entries. */
export const WRITE_COUNT_KEY = 'common_kv_writes'

export class KvService {
  /** A copy made whole again is under way; another one is wanted once it ends. */
  private rebuilding = false
  private rebuildAgain = false

  constructor(
    private readonly storage: Storage = window.localStorage,
    private readonly copy: DurableCopy | undefined = undefined,
    private readonly logError: (text: string, error: unknown) => void = (text, error) => console.error(text, error),
    private readonly logWarn: (text: string) => void = (text) => console.warn(text),
  ) {}

  getItem = (key: string): string | undefined => this.storage.getItem(key) ?? undefined

  setItem = (key: string, value: string) => {
    this.storage.setItem(key, value)
    this.copyWrite(key, value, `Store ${key} failed`)
  }

  removeItem = (key: string) => {
    this.storage.removeItem(key)
    this.copyWrite(key, null, `Remove ${key} failed`)
  }

  /**
   * Local storage as the durable copy has it (entries written or removed through this service;
   * others stay as they are), unless the copy missed writes that local storage holds. A first
   * start copies local storage instead.
   */
  async restore(): Promise<void> {
    if (!this.copy) return
    try {
      const copied = await this.copy.readAll()
      const local = this.writeCount()
      if (!copied) return await this.copy.replaceAll(this.entries(), local)
      if (copied.whole !== undefined && copied.whole < local) {
        this.logWarn(`The stored copy missed writes (${copied.whole} of ${local}): local storage is kept`)
        return await this.copy.replaceAll(this.entries(), local)
      }
      for (const [key, value] of copied.entries) {
        if (key === WRITE_COUNT_KEY) continue
        if (value === null) this.storage.removeItem(key)
        else if (this.storage.getItem(key) !== value) this.storage.setItem(key, value)
      }
      // A copy of a version that did not count its writes starts counting now.
      if (copied.whole === undefined) return await this.copy.replaceAll(this.entries(), local)
      this.storage.setItem(WRITE_COUNT_KEY, String(copied.whole))
    } catch (error) {
      this.logError('Restore the stored entries failed', error)
    }
  }

  private copyWrite(key: string, value: string | null, failure: string): void {
    if (!this.copy) return
    const write = this.writeCount() + 1
    this.storage.setItem(WRITE_COUNT_KEY, String(write))
    this.copy.put(key, value, write).then(
      (whole) => {
        if (!whole) this.makeCopyWhole()
      },
      (error: unknown) => {
        this.logError(failure, error)
        this.makeCopyWhole()
      },
    )
  }

  /** The copy missed a write: it is written whole from local storage, which wins until then. */
  private makeCopyWhole(): void {
    if (this.rebuilding) {
      this.rebuildAgain = true
      return
    }
    this.rebuilding = true
    this.copy!.replaceAll(this.entries(), this.writeCount())
      .catch((error: unknown) => this.logError('Make the stored copy whole failed', error))
      .finally(() => {
        this.rebuilding = false
        if (!this.rebuildAgain) return
        this.rebuildAgain = false
        this.makeCopyWhole()
      })
  }

  private writeCount(): number {
    const count = Number(this.storage.getItem(WRITE_COUNT_KEY))
    return Number.isSafeInteger(count) && count > 0 ? count : 0
  }

  private entries(): Map<string, string> {
    const entries = new Map<string, string>()
    for (let i = 0; i < this.storage.length; i++) {
      const key = this.storage.key(i)
      if (key !== null && key !== WRITE_COUNT_KEY) entries.set(key, this.storage.getItem(key) ?? '')
    }
    return entries
  }
}
