import { of, Subject, throwError } from 'rxjs'
import { describe, expect, it, vi } from 'vitest'
import type { Task } from '@/core/task/TaskManager'
import { BuyVipActivityManager, type BuyVipDeps } from '@/features/shop/activity/BuyVipActivityManager'
import { isBuyVipDue } from '@/features/shop/activity/buyVipDue'
import type { ActivityBean, BuyVipEntry, ShopPlanBean } from '@/features/shop/beans'
import type { AccountInfoBean } from '@/state/beans'

const DAY = 86_400_000
const NOW = Date.UTC(2026, 5, 10, 9)

describe('when the buy-VIP dialog is due', () => {
  it.each([
    { name: 'ends in exactly the configured days', expireTime: Date.UTC(2026, 5, 13, 23), due: true },
    { name: 'ends one day later', expireTime: Date.UTC(2026, 5, 14, 0, 30), due: false },
    { name: 'ends today', expireTime: NOW + 3_600_000, due: true },
    { name: 'has ended', expireTime: NOW - DAY, timeValid: false, due: true },
    { name: 'is lifelong', expireTime: -1, due: false },
    { name: 'is lifelong and marked invalid', expireTime: -1, timeValid: false, due: false },
    { name: 'was offered earlier today', expireTime: NOW + DAY, lastShown: Date.UTC(2026, 5, 10, 0, 5), due: false },
    { name: 'was offered yesterday', expireTime: NOW + DAY, lastShown: Date.UTC(2026, 5, 9, 23, 55), due: true },
  ])('an account that $name', ({ expireTime, timeValid = true, lastShown = 0, due }) => {
    expect(isBuyVipDue({ expireTime, timeValid, popDays: 3, lastShown, now: NOW })).toBe(due)
  })
})

describe('the buy-VIP activity', () => {
  const shopPlan = (id: number, name: string) => ({ product_id: id, name }) as ShopPlanBean
  const account = { expire_time_v2: NOW + DAY } as AccountInfoBean

  function world(activity: () => ReturnType<BuyVipDeps['loadActivity']>) {
    let lastShown = 0
    const shown: BuyVipEntry[][] = []
    const closers: (() => void)[] = []
    const toasts: unknown[] = []
    let routeListener: ((event: { to: { name?: unknown } }) => void) | undefined
    let accountListener: (() => void) | undefined
    let logoutListener: (() => void) | undefined
    const validPlans = vi.fn((ids: number[]) =>
      of(ids.map((id) => [shopPlan(101, 'VIP Month'), shopPlan(102, 'VIP Quarter')].find((p) => p.product_id === id))),
    )
    BuyVipActivityManager.create({
      routes: { onAfterRoute: (listener) => (routeListener = listener) },
      accounts: { on: (_, listener) => (accountListener = listener) },
      signIn: { on: (_, listener) => (logoutListener = listener) },
      account: () => account,
      isTimeValid: () => true,
      popDays: () => 3,
      serverTime: () => NOW,
      lastShown: { get: () => lastShown, set: (time) => (lastShown = time) },
      loadActivity: activity,
      validPlans,
      // Dialogs run at once, one after another.
      queue: { require: (task: Task) => (task(() => undefined), 1) },
      showDialog: (entries, onClosed) => (shown.push(entries), closers.push(onClosed)),
      toastError: (error) => toasts.push(error),
    })
    return {
      shown,
      toasts,
      validPlans,
      lastShown: () => lastShown,
      navigate: (name: string) => routeListener!({ to: { name } }),
      accountChanged: () => accountListener!(),
      signOut: () => logoutListener!(),
      closeDialog: () => closers.shift()!(),
    }
  }

  const running: ActivityBean = {
    status: true,
    content: [
      { target: 102, desc: '+7 days' },
      { target: 999, desc: 'gone' },
      { target: 101, desc: '+3 days' },
    ],
  }

  it('offers the plans it finds, in the activity order, once a day', () => {
    const w = world(() => of(running))
    w.navigate('ShopView')
    expect(w.shown).toEqual([])
    w.navigate('MainView')
    expect(w.shown).toEqual([
      [
        { planName: 'VIP Quarter', desc: '+7 days' },
        { planName: 'VIP Month', desc: '+3 days' },
      ],
    ])
    expect(w.validPlans).toHaveBeenCalledWith([102, 999, 101])
    expect(w.lastShown()).toBe(NOW)
    w.closeDialog()
    w.navigate('MainView')
    w.accountChanged()
    expect(w.shown).toHaveLength(1)
  })

  it.each([
    { name: 'the activity is off', activity: { status: false, content: running.content } },
    { name: 'it names nothing', activity: { status: true } },
    { name: 'no named plan is on sale', activity: { status: true, content: [{ target: 999, desc: 'gone' }] } },
  ])('offers nothing when $name', ({ activity }) => {
    const w = world(() => of(activity as ActivityBean))
    w.accountChanged()
    expect(w.shown).toEqual([])
    expect(w.lastShown()).toBe(0)
  })

  it('toasts a failed load and shows nothing', () => {
    const w = world(() => throwError(() => new Error('down')))
    w.navigate('MainView')
    expect(w.toasts).toHaveLength(1)
    expect(w.shown).toEqual([])
  })

  it('a new check drops the one still loading', () => {
    const loads: Subject<ActivityBean>[] = []
    const w = world(() => {
      const load = new Subject<ActivityBean>()
      loads.push(load)
      return load
    })
    w.navigate('MainView')
    w.accountChanged()
    loads[0]!.next(running)
    expect(w.shown).toEqual([])
    loads[1]!.next(running)
    expect(w.shown).toHaveLength(1)
  })

  it.each([
    { name: 'the activity', waitsForPlans: false },
    { name: 'the plans it names', waitsForPlans: true },
  ])('a sign-out while $name load offers nothing to the next user', ({ waitsForPlans }) => {
    const load = new Subject<ActivityBean>()
    const plans = new Subject<(ShopPlanBean | undefined)[]>()
    const w = world(() => load)
    w.validPlans.mockReturnValueOnce(plans)
    w.navigate('MainView')
    if (waitsForPlans) load.next(running)
    w.signOut()
    expect([load.observed, plans.observed]).toEqual([false, false])
    load.next(running)
    plans.next([shopPlan(101, 'VIP Month')])
    expect(w.shown).toEqual([])
    expect(w.lastShown()).toBe(0)
  })
})
