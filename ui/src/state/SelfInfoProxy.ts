import { maskValue } from '@/lib/MaskUtil'
import { Emitter } from '@/lib/Emitter'
import { InfoBean } from '@/records/user'
import { SelfInfoBean } from './beans'
import { stateEnv } from './environment'
import { singleton } from './singleton'
import { StorageKeys } from './keys'
import { readEntry, writeEntry } from './localEntry'

const instance = singleton(() => new SelfInfoProxy())

/** The login token (plain text) and the user record. */
export class SelfInfoProxy extends Emitter<{ SelfInfoChanged: InfoBean | undefined }> {
  private token: string | undefined
  private info: InfoBean | undefined

  static getInstance(): SelfInfoProxy {
    return instance.get()
  }

  constructor() {
    super()
    this.migrate()
    this.token = stateEnv().kv.getItem(StorageKeys.token)
    this.info = readEntry(StorageKeys.selfUserInfo, InfoBean)
  }

  /** Older versions kept token and user in one entry. */
  private migrate(): void {
    const { kv, logger } = stateEnv()
    const key = StorageKeys.oldSelfInfo
    const text = kv.getItem(key)
    if (text === undefined) return
    try {
      const json: unknown = JSON.parse(text)
      const old = SelfInfoBean.jsonParse(json)
      if (old) {
        if (old.token !== undefined) kv.setItem(StorageKeys.token, old.token)
        if (old.info !== undefined) writeEntry(StorageKeys.selfUserInfo, old.info)
      } else {
        logger.w(`Local kv invalid, k: ${key}, v: ${JSON.stringify(maskValue(json))}`)
      }
    } catch (error) {
      logger.e('SelfInfoProxy migration parse SelfInfoBean failed', error)
    }
    kv.removeItem(key)
  }

  getToken(): string | undefined {
    return this.token
  }

  setToken(token: string | undefined): void {
    this.token = token === '' ? undefined : token
    const { kv } = stateEnv()
    if (this.token === undefined) kv.removeItem(StorageKeys.token)
    else kv.setItem(StorageKeys.token, this.token)
  }

  getInfo(): InfoBean | undefined {
    return this.info
  }

  setInfo(info: InfoBean | undefined): void {
    const changed = !InfoBean.equals(this.info, info)
    this.info = info
    writeEntry(StorageKeys.selfUserInfo, info)
    if (changed) this.emit('SelfInfoChanged', info)
  }

  clear(): void {
    this.setToken(undefined)
    this.setInfo(undefined)
  }
}
