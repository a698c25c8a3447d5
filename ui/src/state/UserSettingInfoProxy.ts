import { UserSettingInfoBean } from './beans'
import { singleton } from './singleton'
import { StorageKeys } from './keys'
import { readEntry, writeEntry } from './localEntry'

const instance = singleton(() => new UserSettingInfoProxy())
const defaults = (): UserSettingInfoBean => UserSettingInfoBean.jsonParse({})!

/** Settings of one user, open while that user is signed in. */
export class UserSettingInfoProxy {
  private key: string | undefined
  private data: UserSettingInfoBean = defaults()

  static getInstance(): UserSettingInfoProxy {
    return instance.get()
  }

  open(userId: number): void {
    this.key = StorageKeys.userSettingInfo(userId)
    this.data = readEntry(this.key, UserSettingInfoBean) ?? defaults()
  }

  close(): void {
    this.key = undefined
    this.data = defaults()
  }

  getLastShowBuyVipActivityTime = () => this.data.lastShowBuyVipActivityTime
  setLastShowBuyVipActivityTime = (time: number) => this.update({ lastShowBuyVipActivityTime: time })

  isInviteActivityRuleShowed = () => this.data.isInviteActivityRuleShowed
  setInviteActivityRuleShowed = (showed: boolean) => this.update({ isInviteActivityRuleShowed: showed })

  /** Nothing is written while no user is open. */
  private update(change: Partial<UserSettingInfoBean>): void {
    if (this.key === undefined) return
    this.data = { ...this.data, ...change }
    writeEntry(this.key, this.data)
  }
}
