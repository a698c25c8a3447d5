import { describe, expect, it } from 'vitest'
import { firstValueFrom } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { CheckLoginManager } from '@/features/account/CheckLoginManager'
import { LoginManager, type LoginRouter } from '@/features/account/LoginManager'
import { LogoutCode, type VerifyRepository } from '@/features/account/VerifyRepository'
import { Emitter } from '@/lib/Emitter'

/** A router whose navigations the test completes by hand. */
function fakeRouter(start = '/main') {
  const waiting: { path: string; callback: () => void }[] = []
  const opened: string[] = []
  const router: LoginRouter & { path: string; arrive(path: string): void } = {
    path: start,
    currentPath: () => router.path,
    toLogin: (isBind) => {
      opened.push(`/login?isBind=${isBind}`)
      router.path = '/login'
    },
    toMain: () => opened.push('/main'),
    onceAfterRoute: (path, callback) => waiting.push({ path, callback }),
    arrive(path) {
      router.path = path
      for (const entry of waiting.splice(0)) {
        if (entry.path === path) entry.callback()
        else waiting.push(entry)
      }
    },
  }
  return { router, opened }
}

function setUp(start = '/main') {
  const { router, opened } = fakeRouter(start)
  const verify = new Emitter<{ Logout: { code: number } }>() as Emitter<{ Logout: { code: number } }> & {
    logined: boolean
  }
  verify.logined = false
  const manager = new LoginManager(router, verify as unknown as VerifyRepository)
  return { router, opened, verify, manager }
}

const outcome = (promise: Promise<boolean>) =>
  promise.then(
    (registered) => ({ registered }),
    (error: unknown) => ({ error }),
  )

describe('LoginManager', () => {
  it('opens one sign-in page for two screens that ask at once; both hear the outcome back on their page', async () => {
    const { router, opened, manager } = setUp('/main')
    const first = outcome(firstValueFrom(manager.login(false)))
    const second = outcome(firstValueFrom(manager.login(true)))
    expect(opened).toEqual(['/login?isBind=false'])

    manager.onLoginSuccess(true)
    let settled = false
    void first.then(() => (settled = true))
    await Promise.resolve()
    expect(settled).toBe(false) // still on the sign-in page
    router.arrive('/main')
    expect(await first).toEqual({ registered: true })
    expect(await second).toEqual({ registered: true })
    expect(manager.isPending()).toBe(false)
  })

  it('fails every waiter with the failure, and the next request opens a sign-in page again', async () => {
    const { router, opened, manager } = setUp('/about')
    const waiter = outcome(firstValueFrom(manager.login(false)))
    const canceled = new ApiError(ApiErrorCode.CANCELED, 'Sign in canceled')
    manager.onLoginFailed(canceled)
    router.arrive('/about')
    expect(await waiter).toEqual({ error: canceled })
    void firstValueFrom(manager.login(false)).catch(() => undefined)
    expect(opened).toEqual(['/login?isBind=false', '/login?isBind=false'])
  })

  it('keeps the first outcome: a later report of the same sign-in changes nothing', async () => {
    const { router, manager } = setUp()
    const waiter = outcome(firstValueFrom(manager.login(false)))
    manager.onLoginSuccess(false)
    manager.onLoginFailed(new ApiError(ApiErrorCode.CANCELED))
    router.arrive('/main')
    expect(await waiter).toEqual({ registered: false })
  })

  it('settles at once when the sign-in pages are already gone', async () => {
    const { router, manager } = setUp('/about')
    const waiter = outcome(firstValueFrom(manager.login(false)))
    router.path = '/main' // sent elsewhere, e.g. by a forced logout
    manager.onLoginFailed(new ApiError(ApiErrorCode.CANCELED))
    expect(await waiter).toMatchObject({ error: { code: ApiErrorCode.CANCELED } })
  })

  it('ignores outcomes while nobody waits', () => {
    const { manager } = setUp()
    manager.onLoginSuccess(false)
    expect(manager.isPending()).toBe(false)
  })

  it.each([
    [LogoutCode.LOGOUT, ['/main']],
    [LogoutCode.TOKEN_INVALID, ['/main']],
    [LogoutCode.CANCEL_ACCOUNT, ['/main']],
    [LogoutCode.SWITCH_ACCOUNT, []],
  ])('after a Logout with code %d goes to %j', (code, opened) => {
    const setup = setUp('/setting')
    setup.verify.emit('Logout', { code })
    expect(setup.opened).toEqual(opened)
  })
})

describe('CheckLoginManager', () => {
  function check(logined: boolean) {
    const setup = setUp()
    const toasts: unknown[] = []
    const checker = new CheckLoginManager(
      () => ({ isLogined: () => logined }) as VerifyRepository,
      () => setup.manager,
      (error) => toasts.push(error),
    )
    return { ...setup, checker, toasts }
  }

  it('passes at once with false when signed in, opening nothing', async () => {
    const { checker, opened } = check(true)
    expect(await checker.confirmLoginPromise()).toBe(false)
    expect(opened).toEqual([])
  })

  it('asks for a login when signed out and passes on its flag', async () => {
    const { checker, opened, manager, router } = check(false)
    const result = checker.confirmLoginPromise()
    expect(opened).toEqual(['/login?isBind=false'])
    manager.onLoginSuccess(true)
    router.arrive('/main')
    expect(await result).toBe(true)
  })

  it('hands a failure to onErr when given, else to the toast', async () => {
    const failed = new ApiError(ApiErrorCode.FAILED, 'no')
    for (const withHandler of [true, false]) {
      const { checker, manager, router, toasts } = check(false)
      const handled: unknown[] = []
      await new Promise<void>((resolve) => {
        checker.confirmLogin(
          () => resolve(),
          withHandler
            ? (error) => {
                handled.push(error)
                resolve()
              }
            : undefined,
        )
        manager.onLoginFailed(failed)
        router.arrive('/main')
        if (!withHandler) setTimeout(resolve, 0)
      })
      expect([handled, toasts]).toEqual(withHandler ? [[failed], []] : [[], [failed]])
    }
  })
})
