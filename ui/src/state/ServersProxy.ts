import { Emitter } from '@/lib/Emitter'
import { ServersBean } from '@/records/hall'
import { singleton } from './singleton'
import { StorageKeys } from './keys'
import { readEntry, writeEntry } from './localEntry'

const instance = singleton(() => new ServersProxy())

/** The service's server list, kept for the next start. */
export class ServersProxy extends Emitter<{ ServersChanged: ServersBean | undefined }> {
  private data: ServersBean | undefined = readEntry(StorageKeys.servers, ServersBean)

  static getInstance(): ServersProxy {
    return instance.get()
  }

  getData(): ServersBean | undefined {
    return this.data
  }

  /** An equal list is announced again only when forced, and not written. */
  setData(data: ServersBean | undefined, force = false): void {
    if (ServersBean.equals(this.data, data)) {
      if (force) this.emit('ServersChanged', this.data)
      return
    }
    this.data = data
    writeEntry(StorageKeys.servers, data)
    this.emit('ServersChanged', data)
  }
}
