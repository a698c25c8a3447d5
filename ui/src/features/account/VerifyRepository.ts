import { firstValueFrom, of, type Observable } from 'rxjs'
import { LogoutCode } from '@/core/logoutToast'
import { Emitter } from '@/lib/Emitter'
import { singleton } from '@/state/singleton'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { UserSettingInfoProxy } from '@/state/UserSettingInfoProxy'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { ApiManager } from '@/api/ApiManager'
import { CommitQueue, type RequestOutcome } from './CommitQueue'
import { encryptPassword } from './encryptPassword'
import { callEndpoint, type EndpointPath } from '@/api/endpoints'
import type { FormFields } from '@/api/RequestBuilder'
import type { VersionInfo } from '@/records/base'
import type { InfoBean } from '@/records/user'

type ValueOf<T> = T[keyof T]

/** The code of a "Login" event: how the user got signed in. */
export const LoginType = {
  TOKEN: 0,
  EMAIL: 1,
  PHONE: 2,
  ACCOUNT: 3,
  PHONE_CODE: 4,
  GOOGLE: 5,
  REGISTER_GUEST: 10000,
  REGISTER_PHONE: 10001,
  REGISTER_EMAIL: 10002,
  REGISTER_PHONE_CODE: 10003,
  REGISTER_GOOGLE: 10004,
} as const
export type LoginType = ValueOf<typeof LoginType>

export { LogoutCode }
export type LogoutCode = ValueOf<typeof LogoutCode>

export type VerifyEvents = {
  Login: { code: LoginType }
  Logout: { code: LogoutCode }
  /** The new user's id, after a registration by phone, e-mail or as a guest. */
  Register: number
  NeedUpgrade: VersionInfo
  /**
   * Requests now go out with another token, or none: a sign-in stored a new one, or a sign-out, a
   * refusal of the stored one included, dropped it. What was loaded with the old one is asked again.
   */
  SignInChanged: void
}

/** Registrations that announce the new user with "Register". */
const ANNOUNCED_REGISTRATIONS: readonly LoginType[] = [
  LoginType.REGISTER_PHONE,
  LoginType.REGISTER_EMAIL,
  LoginType.REGISTER_GUEST,
]

interface Logger {
  e(text: string, error?: unknown): void
}

const instance = singleton(() => new VerifyRepository())

/**
 * The owner of the sign-in: every login and registration, the token check, logout and forced
 * logout, account cancellation and password recovery. Sign-in operations run one at a time.
 *
 * Other parts of the page follow the sign-in through its events: "Logout" comes before "Login"
 * when one account replaces another, so whoever holds per-user state (the connection) can stop
 * and drop it on "Logout" and load the new user's on "Login".
 */
export class VerifyRepository extends Emitter<VerifyEvents> {
  private logined = false
  private loginType: LoginType = LoginType.TOKEN
  private readonly queue = new CommitQueue()

  static getInstance(): VerifyRepository {
    return instance.get()
  }

  constructor(private readonly logger: Logger = ApiManager.getInstance().logger) {
    super()
    const api = ApiManager.getInstance()
    api.on('TokenInvalid', ({ token }) =>
      this.queue
        .run(
          () => of(undefined),
          async () => {
            // Only the refusal of the token still in use ends the sign-in: a reply to a request
            // sent with an older one (an account since replaced, the old token's own logout call)
            // says nothing about the user signed in now.
            if (token !== undefined && token !== SelfInfoProxy.getInstance().getToken()) return
            await this.endSignIn(false, LogoutCode.TOKEN_INVALID)
          },
        )
        .subscribe({ error: (error: unknown) => this.logger.e('forceLogout exception', error) }),
    )
    api.on('NeedUpgrade', (version) => this.emit('NeedUpgrade', version))
  }

  isLogined(): boolean {
    return this.logined
  }

  getLoginType(): LoginType {
    return this.loginType
  }

  login(email: string, password: string): Observable<void> {
    return this.signIn(LoginType.EMAIL, '/api/user/passport/login', { email, password: encryptPassword(password) })
  }

  loginByPhone(phone: string, password: string): Observable<void> {
    return this.signIn(LoginType.PHONE, '/api/user/passport/loginByPhone', {
      phone,
      password: encryptPassword(password),
    })
  }

  loginByAccount(account: string, password: string): Observable<void> {
    return this.signIn(LoginType.ACCOUNT, '/api/user/passport/loginByAccount', {
      account,
      password: encryptPassword(password),
    })
  }

  /** Fails with NOT_REGISTER (107) and a registration token when the phone has no account. */
  loginByPhoneCode(phone: string, code: string): Observable<void> {
    return this.signIn(LoginType.PHONE_CODE, '/api/user/passport/loginByPhoneCode', { phone, verify_code: code })
  }

  /** `payload`: the Firebase ID token. Fails with NOT_REGISTER (107) like a phone-code login. */
  loginByGoogle(payload: string): Observable<void> {
    return this.signIn(LoginType.GOOGLE, '/api/user/passport/loginByGoogle', { payload })
  }

  register(email: string, password: string, code: string, inviteCode: string): Observable<void> {
    return this.registration(LoginType.REGISTER_EMAIL, '/api/user/passport/register', {
      email,
      password: encryptPassword(password),
      verify_code: code,
      invite_code: inviteCode,
    })
  }

  registerByPhone(phone: string, password: string, code: string, inviteCode: string): Observable<void> {
    return this.registration(LoginType.REGISTER_PHONE, '/api/user/passport/registerByPhone', {
      phone,
      password: encryptPassword(password),
      verify_code: code,
      invite_code: inviteCode,
    })
  }

  /** `token`: the registration token of a phone-code login that found no account. */
  registerByPhoneCode(token: string, inviteCode: string): Observable<void> {
    return this.registration(LoginType.REGISTER_PHONE_CODE, '/api/user/passport/registerByPhoneCode', {
      token,
      invite_code: inviteCode,
    })
  }

  registerByGoogle(token: string, inviteCode: string): Observable<void> {
    return this.registration(LoginType.REGISTER_GOOGLE, '/api/user/passport/registerByGoogle', {
      token,
      invite_code: inviteCode,
    })
  }

  registerByGuest(inviteCode: string): Observable<void> {
    return this.registration(LoginType.REGISTER_GUEST, '/api/user/passport/registerByGuest', {
      invite_code: inviteCode,
    })
  }

  /** Signs in with the stored token; without one it fails with TOKEN_EXPIRED and asks nothing. */
  validToken(): Observable<void> {
    return this.queue.run(
      () => of(undefined),
      async () => {
        if (!SelfInfoProxy.getInstance().getToken()) throw new ApiError(ApiErrorCode.TOKEN_EXPIRED)
        await this.prepareOrUndo(LoginType.TOKEN)
      },
    )
  }

  logout(): Observable<void> {
    return this.forceLogout(true, LogoutCode.LOGOUT)
  }

  forceLogout(callLogout: boolean, code: LogoutCode): Observable<void> {
    return this.queue.run(
      () => of(undefined),
      () => this.endSignIn(callLogout, code),
    )
  }

  /** Closes the account at the service, then signs out without asking it again. */
  cancelAccount(): Observable<void> {
    return this.queue.run(
      () => callEndpoint<void>('/api/user/passport/close'),
      async (outcome) => {
        if (!outcome.ok) throw outcome.error
        await this.endSignIn(false, LogoutCode.CANCEL_ACCOUNT)
      },
    )
  }

  findPassword(email: string, password: string, code: string): Observable<void> {
    return callEndpoint<void>('/api/user/passport/findPassword', {
      email,
      password: encryptPassword(password),
      verify_code: code,
    })
  }

  findPasswordByPhone(phone: string, password: string, code: string): Observable<void> {
    return callEndpoint<void>('/api/user/passport/findPasswordByPhone', {
      phone,
      password: encryptPassword(password),
      verify_code: code,
    })
  }

  /**
   * A login: a user already signed in is signed out first (SWITCH_ACCOUNT, the service told with
   * the old token), then the new token is stored and the sign-in prepared.
   *
   * A login the service refuses leaves the current sign-in as it is: a mistyped password must not
   * end the session of the user who is signed in (for a guest that session is the account). Only
   * NOT_REGISTER ends it (LOGIN_ERROR), because the registration that follows takes over.
   */
  private signIn(type: LoginType, path: EndpointPath, fields: FormFields): Observable<void> {
    return this.queue.run(
      () => callEndpoint<{ token: string }>(path, fields),
      async (outcome) => {
        if (!outcome.ok) {
          if (outcome.error instanceof ApiError && outcome.error.code === ApiErrorCode.NOT_REGISTER) {
            await this.endSignIn(true, LogoutCode.LOGIN_ERROR)
          }
          throw outcome.error
        }
        if (this.logined) await this.endSignIn(true, LogoutCode.SWITCH_ACCOUNT)
        await this.storeAndPrepare(type, outcome.value.token)
      },
    )
  }

  /** A registration: no switch step; the new token replaces whatever is stored. */
  private registration(type: LoginType, path: EndpointPath, fields: FormFields): Observable<void> {
    return this.queue.run(
      () => callEndpoint<{ token?: string }>(path, fields),
      async (outcome: RequestOutcome<{ token?: string }>) => {
        if (!outcome.ok) throw outcome.error
        await this.storeAndPrepare(type, outcome.value.token)
      },
    )
  }

  private async storeAndPrepare(type: LoginType, token: string | undefined): Promise<void> {
    SelfInfoProxy.getInstance().setToken(token)
    await this.prepareOrUndo(type)
    this.emit('SignInChanged')
  }

  /** A sign-in that cannot be finished is ended (LOGIN_ERROR) before its error goes on. */
  private async prepareOrUndo(type: LoginType): Promise<void> {
    try {
      await this.prepare(type)
    } catch (error) {
      await this.endSignIn(true, LogoutCode.LOGIN_ERROR)
      throw error
    }
  }

  private async prepare(type: LoginType): Promise<void> {
    this.loginType = type
    const self = SelfInfoProxy.getInstance()
    const stored = type === LoginType.TOKEN ? self.getInfo() : undefined
    const info = stored ?? (await firstValueFrom(callEndpoint<InfoBean>('/api/user/info')))
    if (ANNOUNCED_REGISTRATIONS.includes(type)) this.emit('Register', info.user_id)
    UserSettingInfoProxy.getInstance().open(info.user_id)
    self.setInfo(info)
    if (!this.logined) {
      this.logined = true
      this.emit('Login', { code: type })
    }
  }

  /**
   * The body of a forced logout. It runs directly, also from inside a queued operation (queueing
   * it there would wait for itself). It never fails: the token is cleared whatever the service
   * answers, and without a token there is nothing to tell the service.
   */
  private async endSignIn(callLogout: boolean, code: LogoutCode): Promise<void> {
    UserSettingInfoProxy.getInstance().close()
    const self = SelfInfoProxy.getInstance()
    const hadToken = self.getToken() !== undefined
    if (callLogout && self.getToken()) {
      await firstValueFrom(callEndpoint<void>('/api/user/passport/logout'), { defaultValue: undefined }).catch(
        () => undefined,
      )
    }
    self.clear()
    if (this.logined) {
      this.logined = false
      this.emit('Logout', { code })
    }
    // Also a token refused before its check at start made this page signed in: nothing says Logout then.
    if (hadToken) this.emit('SignInChanged')
  }
}
