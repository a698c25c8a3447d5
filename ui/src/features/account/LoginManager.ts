import { Observable, type Subscriber } from 'rxjs'
import { RouterImpl } from '@/core/router/RouterImpl'
import { singleton } from '@/state/singleton'
import { LogoutCode, VerifyRepository } from './VerifyRepository'

/** What the login requests need of the router. */
export interface LoginRouter {
  currentPath(): string
  toLogin(isBind: boolean): void
  toMain(): void
  onceAfterRoute(path: string, callback: () => void): void
}

/** The pages a sign-in walks through; while one of them shows, the sign-in is under way. */
export const SIGN_IN_PATHS: readonly string[] = ['/login', '/register', '/registerByThird', '/forget']

type Outcome = { ok: true; registered: boolean } | { ok: false; error: unknown }

interface Pending {
  /** The page that asked; the waiters are settled once the user is back there. */
  path: string
  waiters: Set<Subscriber<boolean>>
  outcome?: Outcome
}

function routerPort(): LoginRouter {
  const router = RouterImpl.getInstance()
  return {
    currentPath: () => router.router.currentRoute.value.path,
    toLogin: (isBind) => router.toLogin(isBind),
    toMain: () => router.toMain(),
    onceAfterRoute: (path, callback) => router.onceAfterRoute(path, callback),
  }
}

const instance = singleton(() => new LoginManager())

/**
 * Lets any screen ask for a login and wait for its outcome. Screens that ask while a login is
 * under way share it: one sign-in page, one outcome for all.
 */
export class LoginManager {
  private pending: Pending | undefined

  static getInstance(): LoginManager {
    return instance.get()
  }

  constructor(
    private readonly router: LoginRouter = routerPort(),
    verify: VerifyRepository = VerifyRepository.getInstance(),
  ) {
    // An account switch is no way out of the sign-in: its page carries on and takes the user back
    // itself. Leaving for "/main" there would strand the requests that wait for it.
    verify.on('Logout', ({ code }) => {
      if (code !== LogoutCode.SWITCH_ACCOUNT) this.router.toMain()
    })
  }

  /** One flag: true when the user registered, false when an existing account signed in. */
  login(isBind: boolean): Observable<boolean> {
    return new Observable<boolean>((subscriber) => {
      if (!this.pending) {
        this.pending = { path: this.router.currentPath(), waiters: new Set() }
        this.router.toLogin(isBind)
      }
      const pending = this.pending
      pending.waiters.add(subscriber)
      return () => pending.waiters.delete(subscriber)
    })
  }

  isPending(): boolean {
    return this.pending !== undefined
  }

  onLoginSuccess(registered: boolean): void {
    this.report({ ok: true, registered })
  }

  onLoginFailed(error: unknown): void {
    this.report({ ok: false, error })
  }

  /**
   * The first outcome counts. The waiters hear it once the user is back on the page that asked;
   * when the sign-in pages are already gone (the user was sent elsewhere), at once.
   */
  private report(outcome: Outcome): void {
    const pending = this.pending
    if (!pending || pending.outcome) return
    pending.outcome = outcome
    const settle = () => {
      if (this.pending !== pending) return
      this.pending = undefined
      for (const waiter of [...pending.waiters]) {
        if (outcome.ok) {
          waiter.next(outcome.registered)
          waiter.complete()
        } else {
          waiter.error(outcome.error)
        }
      }
    }
    if (SIGN_IN_PATHS.includes(this.router.currentPath())) this.router.onceAfterRoute(pending.path, settle)
    else settle()
  }
}
