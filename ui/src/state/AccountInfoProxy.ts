import { Emitter } from '@/lib/Emitter'
import type { InfoBean } from '@/records/user'
import { AccountInfoBean } from './beans'
import { singleton } from './singleton'
import { StorageKeys } from './keys'
import { readEntry, writeEntry } from './localEntry'

type Events = {
  AccountInfoChanged: AccountInfoBean | undefined
  NodeInfoChanged: { old: AccountInfoBean; newer: AccountInfoBean }
}

const instance = singleton(() => new AccountInfoProxy())

/** The plan state of the signed-in user. */
export class AccountInfoProxy extends Emitter<Events> {
  private data: AccountInfoBean | undefined = readEntry(StorageKeys.accountInfo, AccountInfoBean)

  static getInstance(): AccountInfoProxy {
    return instance.get()
  }

  /** The account part of a user record. */
  static fromInfo(info: InfoBean): AccountInfoBean {
    const { node_class, node_group, expire_time_v2, u, d, transfer_enable, billing_type } = info
    return { node_class, node_group, expire_time_v2, u, d, transfer_enable, billing_type }
  }

  getData(): AccountInfoBean | undefined {
    return this.data
  }

  setData(data: AccountInfoBean | undefined): void {
    const old = this.data
    if (AccountInfoBean.equals(old, data)) return
    this.data = data
    writeEntry(StorageKeys.accountInfo, data)
    this.emit('AccountInfoChanged', data)
    if (old && data && (old.node_class !== data.node_class || old.node_group !== data.node_group)) {
      this.emit('NodeInfoChanged', { old, newer: data })
    }
  }
}
