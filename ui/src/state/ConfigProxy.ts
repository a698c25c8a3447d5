import { Emitter } from '@/lib/Emitter'
import { ConfigBean } from '@/records/base'
import { stateEnv } from './environment'
import { singleton } from './singleton'
import { StorageKeys } from './keys'
import { readEntry, writeEntry } from './localEntry'

const instance = singleton(() => new ConfigProxy())

/** The API configuration from the service. */
export class ConfigProxy extends Emitter<{ ApiConfigChanged: ConfigBean }> {
  private data: ConfigBean | undefined = readEntry(StorageKeys.apiConfig, ConfigBean)

  static getInstance(): ConfigProxy {
    return instance.get()
  }

  getData(): ConfigBean | undefined {
    return this.data
  }

  setData(data: ConfigBean): void {
    if (ConfigBean.equals(this.data, data)) return
    this.data = data
    writeEntry(StorageKeys.apiConfig, data)
    this.emit('ApiConfigChanged', data)
  }

  /** Removes the stored entry; the record in memory stays until the next start. */
  clearCache(): void {
    stateEnv().kv.removeItem(StorageKeys.apiConfig)
  }
}
