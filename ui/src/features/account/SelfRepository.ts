import { map } from 'rxjs'
import type { InfoBean } from '@/api/beans/user'
import { callEndpoint } from '@/api/endpoints'
import { singleton } from '@/state/environment'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'

const instance = singleton(() => new SelfRepository())

/** The signed-in user's record and the calls that change it (filled in by the account feature). */
export class SelfRepository {
  static getInstance(): SelfRepository {
    return instance.get()
  }

  getSelfTokenFromLocal = () => SelfInfoProxy.getInstance().getToken()
  getSelfInfoFromLocal = () => SelfInfoProxy.getInstance().getInfo()
  getSelfInfoFromServer = () =>
    callEndpoint<InfoBean>('/api/user/info').pipe(
      map((info) => {
        SelfInfoProxy.getInstance().setInfo(info)
        return info
      }),
    )
  updatePassword = (newPassword: string, oldPassword: string) =>
    callEndpoint<void>('/api/user/updatePassword', { new_password: newPassword, old_password: oldPassword })
  setPassword = (password: string) => callEndpoint<void>('/api/user/setPassword', { password })
  bindEmail = (email: string, password: string, code: string) =>
    callEndpoint<void>('/api/user/bindEmail', { email, password, verify_code: code })
  bindPhone = (phone: string, password: string, code: string) =>
    callEndpoint<void>('/api/user/bindPhone', { phone, password, verify_code: code })
  bindInviteCode = (code: string) => callEndpoint<void>('/api/user/invite/bind', { invite_code: code })
  getInviteInfo = () => callEndpoint('/api/user/invite/info')
  getInviteList = (page: number, num: number) => callEndpoint('/api/user/invite/list', { page, num })
  getMessageUnreadNum = () => callEndpoint('/api/user/message/unread')
  getMessageList = () => callEndpoint('/api/user/message/list')
}
