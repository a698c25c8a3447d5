import { map, Observable, tap } from 'rxjs'
import { Emitter } from '@/lib/Emitter'
import { singleton } from '@/state/singleton'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { encryptPassword } from './encryptPassword'
import { callEndpoint } from '@/api/endpoints'
import { fromAsync } from '@/api/streams'
import type { InfoBean } from '@/records/user'

export interface InviteInfo {
  invite_code: string
  invite_num: number
}

export interface InvitedUser {
  account: string
  register_time: number
}

export interface UserMessage {
  title: string
  content: string
  create_time: number
}

type SelfEvents = {
  SelfInfoChanged: InfoBean | undefined
  /** Passed on from the message counter once it exists. */
  MessageUnreadNumChanged: number
}

const instance = singleton(() => new SelfRepository())

/** The signed-in user's record and the calls that change it. */
export class SelfRepository extends Emitter<SelfEvents> {
  static getInstance(): SelfRepository {
    return instance.get()
  }

  constructor() {
    super()
    SelfInfoProxy.getInstance().on('SelfInfoChanged', (info) => this.emit('SelfInfoChanged', info))
  }

  getSelfTokenFromLocal(): string | undefined {
    return SelfInfoProxy.getInstance().getToken()
  }

  getSelfInfoFromLocal(): InfoBean | undefined {
    return SelfInfoProxy.getInstance().getInfo()
  }

  /** Asks the service and stores the answer. */
  getSelfInfoFromServer(): Observable<InfoBean> {
    return callEndpoint<InfoBean>('/api/user/info').pipe(tap((info) => this.saveSelfInfo(info)))
  }

  getSelfInfoPreferLocal(): Observable<InfoBean> {
    const local = this.getSelfInfoFromLocal()
    return local ? fromAsync(async () => local) : this.getSelfInfoFromServer()
  }

  saveSelfInfo(info: InfoBean | undefined): void {
    SelfInfoProxy.getInstance().setInfo(info)
  }

  updatePassword(newPassword: string, oldPassword: string): Observable<void> {
    return callEndpoint<void>('/api/user/updatePassword', {
      new_password: encryptPassword(newPassword),
      old_password: encryptPassword(oldPassword),
    })
  }

  setPassword(password: string): Observable<void> {
    return this.changing(callEndpoint<void>('/api/user/setPassword', { password: encryptPassword(password) }), {
      set_password: true,
    })
  }

  bindEmail(email: string, password: string, code: string): Observable<void> {
    return this.changing(
      callEndpoint<void>('/api/user/bindEmail', { email, password: encryptPassword(password), verify_code: code }),
      { email },
    )
  }

  bindPhone(phone: string, password: string, code: string): Observable<void> {
    return this.changing(
      callEndpoint<void>('/api/user/bindPhone', { phone, password: encryptPassword(password), verify_code: code }),
      { phone },
    )
  }

  bindInviteCode(code: string): Observable<void> {
    return this.changing(callEndpoint<void>('/api/user/invite/bind', { invite_code: code }), { is_bind_parent: true })
  }

  getInviteInfo(): Observable<InviteInfo> {
    return callEndpoint<InviteInfo>('/api/user/invite/info')
  }

  getInviteList(page: number, num: number): Observable<InvitedUser[]> {
    return callEndpoint<{ users: InvitedUser[] }>('/api/user/invite/list', { page, num }).pipe(map((r) => r.users))
  }

  getMessageUnreadNum(): Observable<number> {
    return callEndpoint<{ unread: number }>('/api/user/message/unread').pipe(map((r) => r.unread))
  }

  getMessageList(): Observable<UserMessage[]> {
    return callEndpoint<{ messages: UserMessage[] }>('/api/user/message/list').pipe(map((r) => r.messages))
  }

  /** After the call succeeded, a copy of the stored record with the change (nothing when none is stored). */
  private changing(call: Observable<void>, change: Partial<InfoBean>): Observable<void> {
    return new Observable<void>((subscriber) =>
      call.subscribe({
        error: (error: unknown) => subscriber.error(error),
        complete: () => {
          const stored = this.getSelfInfoFromLocal()
          if (stored) this.saveSelfInfo({ ...stored, ...change })
          subscriber.complete()
        },
      }),
    )
  }
}
