import { of, Subject, throwError } from 'rxjs'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AccountManager, MAX_TIMER_MS } from '@/features/connection/AccountManager'
import { BillingType } from '@/records/enums'
import type { InfoBean } from '@/records/user'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import { connectionWorld, USER } from '../../support/connectionWorld'

const DAY = 86_400_000

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

function watch(info: Partial<InfoBean> = {}, signedIn = true) {
  const world = connectionWorld()
  world.signIn.logined = signedIn
  world.outside.loadInfo.mockImplementation(() => of({ ...USER, ...info }))
  world.start()
  const manager = AccountManager.getInstance()
  const events: string[] = []
  manager.on('AccountTimeExpired', () => events.push('expired'))
  manager.on('AccountTrafficOver', () => events.push('traffic over'))
  manager.on('AccountLoadingChanged', (loading) => events.push(`loading ${loading}`))
  /** Moves the page's timers and the service's clock together. */
  const advance = async (ms: number) => {
    world.clock.server += ms
    await vi.advanceTimersByTimeAsync(ms)
  }
  return { ...world, manager, events, advance }
}

describe('the account watch', () => {
  it('reloads while the window has the focus and someone is signed in', async () => {
    const world = watch({}, false)
    world.manager.start()
    expect(world.outside.loadInfo).not.toHaveBeenCalled()
    world.signIn.logined = true
    world.signIn.emit('Login', { code: 3 })
    world.focus.set(false)
    world.focus.set(true)
    world.manager.reloadIfActive()
    expect(world.outside.loadInfo).toHaveBeenCalledTimes(3)
    expect(AccountInfoProxy.getInstance().getData()).toEqual(AccountInfoProxy.fromInfo(USER))
    world.focus.set(false)
    world.manager.reloadIfActive()
    expect(world.outside.loadInfo).toHaveBeenCalledTimes(3)
  })

  it('drops a reload when the window loses the focus, and forgets the account on sign-out', async () => {
    const world = watch()
    world.outside.loadInfo.mockImplementation(() => new Subject<InfoBean>())
    world.manager.start()
    expect(world.manager.isAccountLoading()).toBe(true)
    world.focus.set(false)
    expect(world.manager.isAccountLoading()).toBe(false)
    AccountInfoProxy.getInstance().setData(AccountInfoProxy.fromInfo(USER))
    world.signIn.emit('Logout', { code: 0 })
    expect(AccountInfoProxy.getInstance().getData()).toBeUndefined()
    expect(world.events).toEqual(['loading true', 'loading false'])
  })

  it('logs a failed reload and ends the loading state', async () => {
    const world = watch()
    world.outside.loadInfo.mockImplementation(() => throwError(() => new Error('offline')))
    world.manager.start()
    expect(world.logs).toContainEqual({ level: 'e', text: 'Load account info failed.' })
    expect(world.events).toEqual(['loading true', 'loading false'])
  })

  it('tells when the time runs out, also while the window is in the tray', async () => {
    const world = watch({ expire_time_v2: 1_700_000_000_000 + 10_000 })
    world.manager.start()
    world.focus.set(false)
    await world.advance(9_999)
    expect(world.events).not.toContain('expired')
    await world.advance(1)
    expect(world.events).toContain('expired')
  })

  it('waits past the longest timer and re-arms while the time is still valid', async () => {
    const world = watch({ expire_time_v2: 1_700_000_000_000 + 60 * DAY })
    world.manager.start()
    await world.advance(MAX_TIMER_MS)
    expect(world.events).not.toContain('expired')
    await world.advance(60 * DAY - MAX_TIMER_MS)
    expect(world.events).toContain('expired')
  })

  it.each([
    ['an expired time plan', { expire_time_v2: 1 }, []],
    ['a lifelong plan', { expire_time_v2: -1 }, []],
  ])('does not announce %s found at the first load', async (_name, info, expected) => {
    const world = watch(info)
    world.manager.start()
    await world.advance(100 * DAY)
    expect(world.events.filter((e) => !e.startsWith('loading'))).toEqual(expected)
  })

  it.each([
    ['after a record with traffic left', 10, ['traffic over']],
    ['without a record before', undefined, []],
  ])('announces the traffic running out %s', async (_name, usedBefore, expected) => {
    const world = watch({ billing_type: BillingType.TRAFFIC, u: 60, d: 60, transfer_enable: 100 })
    if (usedBefore !== undefined) {
      AccountInfoProxy.getInstance().setData({ ...AccountInfoProxy.fromInfo(USER), u: usedBefore, billing_type: 1 })
    }
    world.manager.start()
    expect(world.events.filter((e) => !e.startsWith('loading'))).toEqual(expected)
  })
})
