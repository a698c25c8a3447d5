import type { Observable, Subscription } from 'rxjs'
import { Emitter } from '@/lib/Emitter'
import type { InfoBean } from '@/records/user'
import type { AccountInfoBean } from '@/state/beans'
import { instanceSlot } from '@/state/singleton'
import type { Logger, SignIn, WindowFocus } from './ports'
import { AccountValidity } from './accountValidity'

/** The longest wait a browser timer takes; longer waits are cut and re-armed on wake-up. */
export const MAX_TIMER_MS = 2 ** 31 - 1

export interface AccountDeps {
  signIn: SignIn
  focus: WindowFocus
  /** `/api/user/info`; the user record is stored on the way (SelfRepository). */
  loadInfo(): Observable<InfoBean>
  /** The account holder (AccountInfoProxy). */
  holder: { getData(): AccountInfoBean | undefined; setData(account: AccountInfoBean | undefined): void }
  toAccount(info: InfoBean): AccountInfoBean
  /** The service's clock, ms. */
  serverTime(): number
  logger: Pick<Logger, 'e'>
}

type Events = { AccountLoadingChanged: boolean; AccountTimeExpired: void; AccountTrafficOver: void }

const slot = instanceSlot<AccountManager>('AccountManager')

/**
 * Keeps the signed-in user's plan fresh and tells when it runs out: the record is reloaded while
 * the window has the focus, and a timer fires when the plan's time ends. The timer keeps running
 * while the window is hidden: a plan that ends while the client sits in the tray ends the
 * connection too.
 */
export class AccountManager extends Emitter<Events> {
  private loading = false
  private reload: { subscription?: Subscription } | undefined
  private timer: ReturnType<typeof setTimeout> | undefined
  /** Whether the plan's time is known to be over; true until a record says otherwise. */
  private expired = true
  private started = false

  static readonly getInstance = slot.get
  static readonly create = (deps: AccountDeps) => slot.set(new AccountManager(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: AccountDeps) {
    super()
  }

  start(): void {
    if (this.started) return
    this.started = true
    const d = this.deps
    d.signIn.on('Login', () => this.reloadIfActive())
    d.signIn.on('Logout', () => {
      this.cancelReload()
      this.stopTimer()
      d.holder.setData(undefined)
      this.expired = true
    })
    d.focus.on('FocusedChanged', (focused) => {
      if (focused) this.reloadIfActive()
      else this.cancelReload()
    })
    this.reloadIfActive()
  }

  isAccountLoading(): boolean {
    return this.loading
  }

  /** Reloads when the window has the focus and someone is signed in (a payment, a prize...). */
  reloadIfActive(): void {
    if (this.deps.focus.isAppFocused() && this.deps.signIn.isLogined()) this.refreshAccount()
  }

  /** Reloads the record now (a running reload is replaced). */
  refreshAccount(): void {
    if (!this.deps.signIn.isLogined()) return
    const run: { subscription?: Subscription } = {}
    const replaced = this.reload
    this.reload = run
    replaced?.subscription?.unsubscribe()
    this.setLoading(true)
    const finish = () => {
      if (this.reload !== run) return
      this.reload = undefined
      this.setLoading(false)
    }
    run.subscription = this.deps.loadInfo().subscribe({
      next: (info) => {
        if (this.reload === run) this.onLoaded(info)
      },
      error: (error: unknown) => {
        if (this.reload === run) this.deps.logger.e('Load account info failed.', error)
        finish()
      },
      complete: finish,
    })
  }

  private onLoaded(info: InfoBean): void {
    const { holder, serverTime } = this.deps
    const previous = holder.getData()
    const account = this.deps.toAccount(info)
    holder.setData(account)
    this.stopTimer()
    if (AccountValidity.billsByTime(account)) {
      const valid = AccountValidity.isTimeValid(account, serverTime())
      if (valid && !AccountValidity.isLifelong(account)) this.armTimer(account.expire_time_v2 - serverTime())
      this.setExpired(!valid)
    }
    if (
      AccountValidity.billsByTraffic(account) &&
      previous !== undefined &&
      AccountValidity.isTrafficValid(previous) &&
      !AccountValidity.isTrafficValid(account)
    ) {
      this.emit('AccountTrafficOver')
    }
  }

  private onTimer(): void {
    this.timer = undefined
    const account = this.deps.holder.getData()
    const now = this.deps.serverTime()
    if (account && AccountValidity.isTimeValid(account, now)) {
      if (!AccountValidity.isLifelong(account)) this.armTimer(account.expire_time_v2 - now)
      return
    }
    this.setExpired(true)
  }

  private armTimer(ms: number): void {
    this.stopTimer()
    this.timer = setTimeout(() => this.onTimer(), Math.min(Math.max(ms, 0), MAX_TIMER_MS))
  }

  private stopTimer(): void {
    if (this.timer !== undefined) clearTimeout(this.timer)
    this.timer = undefined
  }

  private setExpired(expired: boolean): void {
    const turned = expired && !this.expired
    this.expired = expired
    if (turned) this.emit('AccountTimeExpired')
  }

  private cancelReload(): void {
    const run = this.reload
    if (!run) return
    this.reload = undefined
    run.subscription?.unsubscribe()
    this.setLoading(false)
  }

  private setLoading(loading: boolean): void {
    if (loading === this.loading) return
    this.loading = loading
    this.emit('AccountLoadingChanged', loading)
  }
}
