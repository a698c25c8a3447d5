import { map, type Observable } from 'rxjs'
import { ApiError } from '@/api/ApiError'
import { ApiErrorCode } from '@/api/ApiErrorCode'
import { ApiManager } from '@/api/ApiManager'
import type { VersionInfo } from '@/api/beans/base'
import type { InfoBean } from '@/api/beans/user'
import { callEndpoint } from '@/api/endpoints'
import { fromAsync } from '@/api/streams'
import { Emitter } from '@/lib/Emitter'
import { singleton } from '@/state/environment'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'

type Token = { token: string }
const instance = singleton(() => new VerifyRepository())

/**
 * Signing in and out. The sign-in state, its queue and the Login/Logout events belong to the
 * account feature; for now this holds the service calls, the token check the start-up chain
 * runs, and the upgrade requests the service sends with any reply.
 */
export class VerifyRepository extends Emitter<{ NeedUpgrade: VersionInfo }> {
  static getInstance(): VerifyRepository {
    return instance.get()
  }

  constructor() {
    super()
    ApiManager.getInstance().on('NeedUpgrade', (info) => this.emit('NeedUpgrade', info))
  }

  /** No stored token fails at once with TOKEN_EXPIRED; else the user record is fetched and kept. */
  validToken(): Observable<InfoBean> {
    if (!SelfInfoProxy.getInstance().getToken()) {
      return fromAsync(() => Promise.reject(new ApiError(ApiErrorCode.TOKEN_EXPIRED)))
    }
    return callEndpoint<InfoBean>('/api/user/info').pipe(
      map((info) => {
        SelfInfoProxy.getInstance().setInfo(info)
        return info
      }),
    )
  }

  login = (email: string, password: string) => callEndpoint<Token>('/api/user/passport/login', { email, password })
  loginByPhone = (phone: string, password: string) =>
    callEndpoint<Token>('/api/user/passport/loginByPhone', { phone, password })
  loginByAccount = (account: string, password: string) =>
    callEndpoint<Token>('/api/user/passport/loginByAccount', { account, password })
  loginByPhoneCode = (phone: string, code: string) =>
    callEndpoint<Token>('/api/user/passport/loginByPhoneCode', { phone, verify_code: code })
  loginByGoogle = (payload: string) => callEndpoint<Token>('/api/user/passport/loginByGoogle', { payload })
  register = (email: string, password: string, code: string, inviteCode: string) =>
    callEndpoint<Token>('/api/user/passport/register', { email, password, verify_code: code, invite_code: inviteCode })
  registerByPhone = (phone: string, password: string, code: string, inviteCode: string) =>
    callEndpoint<Token>('/api/user/passport/registerByPhone', {
      phone,
      password,
      verify_code: code,
      invite_code: inviteCode,
    })
  registerByPhoneCode = (token: string, inviteCode: string) =>
    callEndpoint<Token>('/api/user/passport/registerByPhoneCode', { token, invite_code: inviteCode })
  registerByGoogle = (token: string, inviteCode: string) =>
    callEndpoint<Token>('/api/user/passport/registerByGoogle', { token, invite_code: inviteCode })
  registerByGuest = (inviteCode: string) =>
    callEndpoint<{ token?: string }>('/api/user/passport/registerByGuest', { invite_code: inviteCode })
  logout = () => callEndpoint<void>('/api/user/passport/logout')
  cancelAccount = () => callEndpoint<void>('/api/user/passport/close')
  findPassword = (email: string, password: string, code: string) =>
    callEndpoint<void>('/api/user/passport/findPassword', { email, password, verify_code: code })
  findPasswordByPhone = (phone: string, password: string, code: string) =>
    callEndpoint<void>('/api/user/passport/findPasswordByPhone', { phone, password, verify_code: code })
}
