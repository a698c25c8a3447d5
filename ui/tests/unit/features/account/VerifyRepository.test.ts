import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { firstValueFrom, lastValueFrom, type Observable } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { ApiManager } from '@/api/ApiManager'
import { callEndpoint } from '@/api/endpoints'
import { LoginType, LogoutCode, VerifyRepository } from '@/features/account/VerifyRepository'
import { setStateEnvironment } from '@/state/environment'
import { StorageKeys } from '@/state/keys'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { UserSettingInfoProxy } from '@/state/UserSettingInfoProxy'
import { signInAgainst } from '../../support/accountEnvironment'
import { startFakeService, type RunningService } from '../../support/fakeService'

let service: RunningService
let env: ReturnType<typeof signInAgainst>

beforeAll(async () => {
  service = await startFakeService()
}, 30_000)
afterAll(() => service.stop())
beforeEach(async () => {
  await service.control('POST', '/reset')
  env = signInAgainst(service)
})
afterEach(() => {
  ApiManager.resetInstance()
  setStateEnvironment(undefined)
})

const done = (stream: Observable<unknown>) => lastValueFrom(stream, { defaultValue: undefined })
const failure = (stream: Observable<unknown>) =>
  done(stream).then(
    () => expect.unreachable('the operation succeeded'),
    (error: unknown) => error as ApiError,
  )
const codeSentTo = async (phone: string) => {
  await done(callEndpoint('/api/base/phoneCode', { phone }))
  return (await service.control<Record<string, string>>('GET', '/codes'))[phone]!
}
const liveTokens = () => service.control<Record<string, number>>('GET', '/tokens')

describe('signing in', () => {
  it('replaces a signed-in account: B signs in, A is signed out with its own token, then Logout before Login', async () => {
    await done(env.verify.loginByAccount('alice', 'alice123'))
    const alice = env.token()!
    env.events.length = 0
    await done(env.verify.loginByAccount('bob', 'bob12345'))
    const bob = env.token()!

    const calls = (await env.journal()).slice(2)
    expect(calls.map((c) => [c.path, c.token])).toEqual([
      ['/api/user/passport/loginByAccount', alice],
      ['/api/user/passport/logout', alice],
      ['/api/user/info', bob],
    ])
    expect(env.events).toEqual([`Logout {"code":${LogoutCode.SWITCH_ACCOUNT}}`, `Login {"code":${LoginType.ACCOUNT}}`])
    expect(bob).not.toBe(alice)
    expect(Object.keys(await liveTokens())).toEqual([bob])
    expect(SelfInfoProxy.getInstance().getInfo()?.account).toBe('bob')
  })

  it('keeps the new account when the replaced one’s token had already expired', async () => {
    await done(env.verify.loginByAccount('alice', 'alice123'))
    await service.control('POST', '/tokens/expire', { user_id: 1001 })
    await done(env.verify.loginByAccount('bob', 'bob12345'))
    // Queued behind whatever the refused logout call set off.
    await done(env.verify.forceLogout(false, LogoutCode.LOGOUT))
    expect(env.events).toEqual([
      `Login {"code":${LoginType.ACCOUNT}}`,
      `Logout {"code":${LogoutCode.SWITCH_ACCOUNT}}`,
      `Login {"code":${LoginType.ACCOUNT}}`,
      `Logout {"code":${LogoutCode.LOGOUT}}`,
    ])
  })

  it.each([
    ['by e-mail', (v: VerifyRepository) => v.login('alice@example.com', 'alice123'), LoginType.EMAIL],
    ['by phone', (v: VerifyRepository) => v.loginByPhone('13800000001', 'alice123'), LoginType.PHONE],
    ['by account', (v: VerifyRepository) => v.loginByAccount('alice', 'alice123'), LoginType.ACCOUNT],
  ])('signs in %s: token and user stored, per-user settings opened, one Login', async (_kind, login, type) => {
    await done(login(env.verify))
    expect(env.verify.isLogined()).toBe(true)
    expect(env.verify.getLoginType()).toBe(type)
    expect(env.events).toEqual([`Login {"code":${type}}`])
    expect(env.state.store.get(StorageKeys.token)).toBe(env.token())
    expect(SelfInfoProxy.getInstance().getInfo()?.user_id).toBe(1001)
    UserSettingInfoProxy.getInstance().setInviteActivityRuleShowed(true)
    expect(env.state.json(StorageKeys.userSettingInfo(1001))).toMatchObject({ isInviteActivityRuleShowed: true })
  })

  it('signs in by phone code', async () => {
    const code = await codeSentTo('13800000001')
    await done(env.verify.loginByPhoneCode('13800000001', code))
    expect(env.events).toEqual([`Login {"code":${LoginType.PHONE_CODE}}`])
  })

  it('runs sign-ins one after another in the order they were asked for', async () => {
    await service.control('POST', '/faults', { path: '/api/user/passport/loginByAccount', delayMs: 150, times: 1 })
    const first = done(env.verify.loginByAccount('alice', 'alice123'))
    const second = done(env.verify.loginByAccount('bob', 'bob12345'))
    await Promise.all([first, second])
    expect((await env.journal()).map((c) => c.path)).toEqual([
      '/api/user/passport/loginByAccount',
      '/api/user/info',
      '/api/user/passport/loginByAccount',
      '/api/user/passport/logout',
      '/api/user/info',
    ])
    expect(SelfInfoProxy.getInstance().getInfo()?.account).toBe('bob')
  })

  it('clears the new token of a first login whose user record cannot be read, without a Logout', async () => {
    await service.control('POST', '/faults', { path: '/api/user/info', status: 500 })
    const error = await failure(env.verify.loginByAccount('alice', 'alice123'))
    expect(error.code).toBe(ApiErrorCode.FAILED)
    expect(env.token()).toBeUndefined()
    expect(env.state.store.has(StorageKeys.token)).toBe(false)
    expect(env.verify.isLogined()).toBe(false)
    expect(env.events).toEqual([])
    // The service was told to drop the token it had just issued.
    expect(await liveTokens()).toEqual({})
  })

  it('keeps the signed-in user when another login is refused', async () => {
    await done(env.verify.loginByAccount('alice', 'alice123'))
    const alice = env.token()
    const error = await failure(env.verify.loginByAccount('bob', 'wrong-password'))
    expect(error.message).toBe('Wrong account or password')
    expect(env.token()).toBe(alice)
    expect(env.verify.isLogined()).toBe(true)
    expect(env.events).toEqual([`Login {"code":${LoginType.ACCOUNT}}`])
    expect((await env.journal()).map((c) => c.path)).not.toContain('/api/user/passport/logout')
  })

  it('ends the sign-in when a phone-code login finds no account, handing on the registration token', async () => {
    await done(env.verify.loginByAccount('alice', 'alice123'))
    const code = await codeSentTo('13900000009')
    const error = await failure(env.verify.loginByPhoneCode('13900000009', code))
    expect(error.code).toBe(ApiErrorCode.NOT_REGISTER)
    expect(error.data).toEqual({ token: expect.any(String) })
    expect(env.verify.isLogined()).toBe(false)
    expect(env.events.at(-1)).toBe(`Logout {"code":${LogoutCode.LOGIN_ERROR}}`)
  })

  it('asks the service nothing more when a phone-code login of a signed-out user finds no account', async () => {
    const code = await codeSentTo('13900000009')
    await failure(env.verify.loginByPhoneCode('13900000009', code))
    expect((await env.journal()).map((c) => c.path)).toEqual([
      '/api/base/phoneCode',
      '/api/user/passport/loginByPhoneCode',
    ])
    expect(env.events).toEqual([])
  })
})

describe('registering', () => {
  const emailCode = async (email: string) => {
    await done(callEndpoint('/api/base/emailCode', { email }))
    return (await service.control<Record<string, string>>('GET', '/codes'))[email]!
  }

  it.each([
    [
      'by e-mail',
      LoginType.REGISTER_EMAIL,
      true,
      async (v: VerifyRepository) =>
        v.register('dave@example.com', 'dave1234', await emailCode('dave@example.com'), ''),
    ],
    [
      'by phone',
      LoginType.REGISTER_PHONE,
      true,
      async (v: VerifyRepository) =>
        v.registerByPhone('13900000001', 'dave1234', await codeSentTo('13900000001'), 'ALICE1'),
    ],
    ['as a guest', LoginType.REGISTER_GUEST, true, async (v: VerifyRepository) => v.registerByGuest('')],
    [
      'after a phone-code login',
      LoginType.REGISTER_PHONE_CODE,
      false,
      async (v: VerifyRepository) => {
        const code = await codeSentTo('13900000002')
        const refused = await failure(v.loginByPhoneCode('13900000002', code))
        return v.registerByPhoneCode((refused.data as { token: string }).token, '')
      },
    ],
  ])('registers %s and announces the new user only where it should', async (_kind, type, announced, register) => {
    await done(await register(env.verify))
    const id = SelfInfoProxy.getInstance().getInfo()!.user_id
    expect(id).toBeGreaterThanOrEqual(1100)
    expect(env.events).toEqual([...(announced ? [`Register ${id}`] : []), `Login {"code":${type}}`])
    expect(env.verify.getLoginType()).toBe(type)
  })
})

describe('the stored token', () => {
  it('fails at once with TOKEN_EXPIRED, asking nothing and announcing nothing, when none is stored', async () => {
    const error = await failure(env.verify.validToken())
    expect(error).toBeInstanceOf(ApiError)
    expect(error.code).toBe(ApiErrorCode.TOKEN_EXPIRED)
    expect(await env.journal()).toEqual([])
    expect(env.events).toEqual([])
  })

  it.each([
    ['with its user record, asking nothing', [StorageKeys.token, StorageKeys.selfUserInfo], []],
    ['without a user record, asking for it', [StorageKeys.token], ['/api/user/info']],
  ])('signs in with a stored token %s', async (_kind, kept, asked) => {
    await done(env.verify.loginByAccount('alice', 'alice123'))
    const stored = Object.fromEntries(kept.map((key) => [key, env.state.store.get(key)!]))
    const since = (await env.journal()).length
    env = signInAgainst(service, stored)
    await done(env.verify.validToken())
    expect((await env.journal()).slice(since).map((c) => c.path)).toEqual(asked)
    expect(env.events).toEqual([`Login {"code":${LoginType.TOKEN}}`])
    expect(SelfInfoProxy.getInstance().getInfo()?.account).toBe('alice')
  })

  it('is dropped when any request answers "token expired": a forced logout without a logout call', async () => {
    await done(env.verify.loginByAccount('alice', 'alice123'))
    await service.control('POST', '/tokens/expire', {})
    const since = (await env.journal()).length
    await failure(callEndpoint('/api/user/message/unread'))
    await done(env.verify.forceLogout(false, LogoutCode.LOGOUT)) // queued behind the forced logout
    expect(env.events.at(-1)).toBe(`Logout {"code":${LogoutCode.TOKEN_INVALID}}`)
    expect(env.token()).toBeUndefined()
    expect((await env.journal()).slice(since).map((c) => c.path)).toEqual(['/api/user/message/unread'])
  })
})

describe('signing out', () => {
  beforeEach(() => done(env.verify.loginByAccount('alice', 'alice123')))

  it('tells the service, clears token and user, closes the per-user settings', async () => {
    const alice = env.token()
    await done(env.verify.logout())
    const last = (await env.journal()).at(-1)!
    expect([last.path, last.token]).toEqual(['/api/user/passport/logout', alice])
    expect(env.events.at(-1)).toBe(`Logout {"code":${LogoutCode.LOGOUT}}`)
    expect(env.state.store.has(StorageKeys.token)).toBe(false)
    expect(env.state.store.has(StorageKeys.selfUserInfo)).toBe(false)
    UserSettingInfoProxy.getInstance().setInviteActivityRuleShowed(false)
    expect(env.state.json(StorageKeys.userSettingInfo(1001))).toEqual(null)
  })

  it('signs out even when the service cannot be told', async () => {
    await service.control('POST', '/faults', { path: '/api/user/passport/logout', reset: true })
    await done(env.verify.logout())
    expect(env.verify.isLogined()).toBe(false)
    expect(env.token()).toBeUndefined()
  })

  it('closes the account, then signs out without a logout call', async () => {
    await done(env.verify.cancelAccount())
    expect((await env.journal()).at(-1)!.path).toBe('/api/user/passport/close')
    expect(env.events.at(-1)).toBe(`Logout {"code":${LogoutCode.CANCEL_ACCOUNT}}`)
    expect(env.token()).toBeUndefined()
  })

  it('keeps the user signed in when the service refuses to close the account', async () => {
    await service.control('POST', '/faults', { path: '/api/user/passport/close', ret: 0, msg: 'Not now' })
    expect((await failure(env.verify.cancelAccount())).message).toBe('Not now')
    expect(env.verify.isLogined()).toBe(true)
  })
})

describe('password recovery', () => {
  it.each([
    [
      'e-mail',
      'alice@example.com',
      '/api/base/emailCode',
      'email',
      (v: VerifyRepository, code: string) => v.findPassword('alice@example.com', 'newpass1', code),
    ],
    [
      'phone',
      '13800000001',
      '/api/base/phoneCode',
      'phone',
      (v: VerifyRepository, code: string) => v.findPasswordByPhone('13800000001', 'newpass1', code),
    ],
  ] as const)('sets a new password by %s code, outside the sign-in queue', async (_kind, target, path, field, find) => {
    await done(callEndpoint(path, { [field]: target }))
    const code = (await service.control<Record<string, string>>('GET', '/codes'))[target]!
    await done(find(env.verify, code))
    await done(env.verify.login('alice@example.com', 'newpass1'))
    expect(env.verify.isLogined()).toBe(true)
  })
})

describe('the sign-in queue', () => {
  it('finishes a sign-in whose caller left after the service answered, and the next waits for it', async () => {
    const infoAsked = async () => (await service.control<unknown[]>('GET', '/journal?prefix=/api/user/info')).length
    const before = await infoAsked()
    await service.control('POST', '/faults', { path: '/api/user/info', delayMs: 1000, times: 1 })
    const leaving = env.verify.loginByAccount('alice', 'alice123').subscribe()
    // The service answered the sign-in once the account's details are asked for.
    await vi.waitFor(async () => expect(await infoAsked()).toBeGreaterThan(before), { timeout: 20_000 })
    leaving.unsubscribe()
    await done(env.verify.logout())
    expect(env.events).toEqual([`Login {"code":${LoginType.ACCOUNT}}`, `Logout {"code":${LogoutCode.LOGOUT}}`])
  })

  it('drops a sign-in whose caller left before it started', async () => {
    await service.control('POST', '/faults', { path: '/api/user/passport/loginByAccount', delayMs: 100, times: 1 })
    const first = firstValueFrom(env.verify.loginByAccount('alice', 'alice123'), { defaultValue: undefined })
    env.verify.loginByAccount('bob', 'bob12345').subscribe().unsubscribe()
    await first
    expect((await env.journal()).map((c) => c.form?.account ?? c.path)).toEqual(['alice', '/api/user/info'])
  })
})
