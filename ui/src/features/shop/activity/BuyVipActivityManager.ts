import type { Observable } from 'rxjs'
import type { Task } from '@/core/task/TaskManager'
import { SerialSubscription } from '@/lib/SerialSubscription'
import type { AccountInfoBean } from '@/state/beans'
import { instanceSlot } from '@/state/singleton'
import type { ActivityBean, BuyVipEntry, ShopPlanBean } from '../beans'
import { isBuyVipDue } from './buyVipDue'

export interface BuyVipDeps {
  /** Navigations by route name. */
  routes: { onAfterRoute(listener: (event: { to: { name?: unknown } }) => void): void }
  /** The account holder's changes ("AccountChanged"). */
  accounts: { on(event: 'AccountChanged', listener: () => void): void }
  /** The sign-out ("Logout" of the sign-in). */
  signIn: { on(event: 'Logout', listener: () => void): void }
  account(): AccountInfoBean | undefined
  isTimeValid(account: AccountInfoBean, now: number): boolean
  /** The stored API configuration's `pop_vip_activity_day`, when one is stored. */
  popDays(): number | undefined
  serverTime(): number
  /** Per user: when the dialog was last shown. */
  lastShown: { get(): number; set(time: number): void }
  loadActivity(): Observable<ActivityBean>
  validPlans(ids: number[]): Observable<(ShopPlanBean | undefined)[]>
  queue: { require(task: Task): number }
  /** Shows the dialog; `onClosed` runs once it is gone. */
  showDialog(entries: BuyVipEntry[], onClosed: () => void): void
  toastError(error: unknown): void
}

const MAIN_VIEW = 'MainView'

const slot = instanceSlot<BuyVipActivityManager>('BuyVipActivityManager')

/** Offers the buy-VIP activity once a day to a user whose plan ends soon or has ended. */
export class BuyVipActivityManager {
  static readonly create = (deps: BuyVipDeps) => slot.set(new BuyVipActivityManager(deps))

  static readonly getInstance = slot.get

  private readonly running = new SerialSubscription()
  private dialogOpen = false

  private constructor(private readonly deps: BuyVipDeps) {
    deps.routes.onAfterRoute(({ to }) => {
      if (to.name === MAIN_VIEW) this.check()
    })
    deps.accounts.on('AccountChanged', () => this.check())
    // A check of the user who leaves must not offer (and mark as offered) to the next one.
    deps.signIn.on('Logout', () => this.running.cancel())
  }

  private check(): void {
    const d = this.deps
    const account = d.account()
    const popDays = d.popDays()
    if (!account || popDays === undefined) return
    const now = d.serverTime()
    const due = isBuyVipDue({
      expireTime: account.expire_time_v2,
      timeValid: d.isTimeValid(account, now),
      popDays,
      lastShown: d.lastShown.get(),
      now,
    })
    if (!due) return
    this.running.start(d.loadActivity(), {
      next: (activity) => {
        const content = activity.status ? (activity.content ?? []) : []
        if (content.length === 0) return
        this.running.start(d.validPlans(content.map((entry) => entry.target)), {
          next: (plans) => this.offer(content.flatMap((entry, i) => entryOf(plans[i], entry.desc))),
          error: (error: unknown) => d.toastError(error),
        })
      },
      error: (error: unknown) => d.toastError(error),
    })
  }

  private offer(entries: BuyVipEntry[]): void {
    if (entries.length === 0) return
    const d = this.deps
    d.queue.require((complete) => {
      if (this.dialogOpen) return complete()
      this.dialogOpen = true
      d.showDialog(entries, () => {
        this.dialogOpen = false
        complete()
      })
    })
    d.lastShown.set(d.serverTime())
  }
}

const entryOf = (plan: ShopPlanBean | undefined, desc: string): BuyVipEntry[] =>
  plan ? [{ planName: plan.name, desc }] : []
