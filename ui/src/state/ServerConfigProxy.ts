import { Emitter } from '@/lib/Emitter'
import { ServerConfigBean } from '@/records/base'
import { stateEnv } from './environment'
import { singleton } from './singleton'
import { StorageKeys } from './keys'
import { readEntry, writeEntry } from './localEntry'

const instance = singleton(() => new ServerConfigProxy())

/** The server configuration: the stored one, else the installation's built-in copy (never written). */
export class ServerConfigProxy extends Emitter<{ ServerConfigChanged: ServerConfigBean }> {
  private data: ServerConfigBean | undefined = readEntry(StorageKeys.serverConfig, ServerConfigBean)

  static getInstance(): ServerConfigProxy {
    return instance.get()
  }

  getData(): ServerConfigBean | undefined {
    return this.data ?? builtIn()
  }

  getStoredData(): ServerConfigBean | undefined {
    return this.data
  }

  /** Every fetched configuration is written and announced. */
  setData(data: ServerConfigBean): void {
    this.data = data
    writeEntry(StorageKeys.serverConfig, data)
    this.emit('ServerConfigChanged', data)
  }
}

export function builtIn(): ServerConfigBean | undefined {
  return ServerConfigBean.jsonParse(stateEnv().localConfig().serverConfig)
}
