import { firstValueFrom } from 'rxjs'
import { describe, expect, it } from 'vitest'
import { VPNRepository } from '@/features/connection/VPNRepository'
import { BillingType } from '@/api/enums'
import { ClashStateManager } from '@/features/connection/ClashStateManager'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import type { AccountInfoBean } from '@/state/beans'
import { connectionWorld, deferred, settle } from '../../support/connectionWorld'

const run = (stream: ReturnType<ClashStateManager['startClash']>) => firstValueFrom(stream, { defaultValue: undefined })

function startedWorld() {
  const world = connectionWorld()
  world.start()
  const state = ClashStateManager.getInstance()
  const changes: boolean[] = []
  state.on('ClashStartedChanged', (started) => changes.push(started))
  return { ...world, state, changes }
}

const account = (billing_type: AccountInfoBean['billing_type']): AccountInfoBean => ({
  node_class: 1,
  node_group: 0,
  expire_time_v2: 1,
  u: 10,
  d: 10,
  transfer_enable: 5,
  billing_type,
})

describe('start and stop of the core', () => {
  it('starts once, and only with a valid configuration', async () => {
    const { state, native, changes, logs } = startedWorld()
    native.isClashConfigValid.mockResolvedValueOnce(false)
    await expect(run(state.startClash())).rejects.toThrow('profile_not_ready')
    expect(state.isClashStarted()).toBe(false)
    expect(native.startClash).not.toHaveBeenCalled()
    await run(state.startClash())
    await run(state.startClash())
    expect(native.startClash).toHaveBeenCalledTimes(1)
    expect(changes).toEqual([true])
    expect(logs.filter((l) => l.text === 'startCalsh')).toHaveLength(2)
  })

  it.each([
    ['a failed start leaves it stopped', 'startClash', false],
    ['a failed stop leaves it started', 'stopClash', true],
  ] as const)('%s', async (_name, method, expected) => {
    const { state, native } = startedWorld()
    if (method === 'stopClash') await run(state.startClash())
    native[method].mockRejectedValueOnce('native failure')
    await expect(run(state[method]())).rejects.toBe('native failure')
    expect(state.isClashStarted()).toBe(expected)
  })

  it('sends nothing to stop a core it did not start', async () => {
    const { state, native } = startedWorld()
    await run(state.stopClash())
    expect(native.stopClash).not.toHaveBeenCalled()
  })

  it('never lets a stop overlap a start', async () => {
    const { state, native } = startedWorld()
    const starting = deferred()
    native.startClash.mockReturnValueOnce(starting.promise)
    const start = run(state.startClash())
    const stop = run(state.stopClash())
    await settle(20)
    expect(native.stopClash).not.toHaveBeenCalled()
    starting.resolve()
    await Promise.all([start, stop])
    expect(native.stopClash).toHaveBeenCalledTimes(1)
    expect(state.isClashStarted()).toBe(false)
  })
})

describe('automatic stops', () => {
  it.each([
    ['a sign-out', undefined, (w: ReturnType<typeof startedWorld>) => w.signIn.emit('Logout', { code: 0 }), undefined],
    [
      'the account record going',
      account(BillingType.TIME),
      () => AccountInfoProxy.getInstance().setData(undefined),
      undefined,
    ],
    [
      'the time running out on a time plan',
      account(BillingType.TIME),
      () => VPNRepository.getInstance().emit('AccountTimeExpired'),
      'home_connect_error_vip_expire',
    ],
    [
      'the traffic running out on a time-and-traffic plan',
      account(BillingType.TABP),
      () => VPNRepository.getInstance().emit('AccountTrafficOver'),
      'home_connect_error_traffic_over',
    ],
  ])('stop the core on %s', async (_name, stored, trigger, dialog) => {
    const world = startedWorld()
    if (stored) AccountInfoProxy.getInstance().setData(stored)
    await run(world.state.startClash())
    trigger(world)
    await settle(20)
    expect(world.state.isClashStarted()).toBe(false)
    expect(world.outside.confirm.mock.calls.map(([content]) => content)).toEqual(dialog ? [dialog] : [])
  })

  it.each([
    ['time', BillingType.TRAFFIC, 'AccountTimeExpired'],
    ['traffic', BillingType.TIME, 'AccountTrafficOver'],
  ] as const)('leave a plan not billed by %s running', async (_name, billing, event) => {
    const world = startedWorld()
    AccountInfoProxy.getInstance().setData(account(billing))
    await run(world.state.startClash())
    VPNRepository.getInstance().emit(event)
    await settle(20)
    expect(world.state.isClashStarted()).toBe(true)
    expect(world.outside.confirm).not.toHaveBeenCalled()
  })
})

describe('the invalid-plan dialog', () => {
  it('shows one at a time and leads to the shop on confirm', async () => {
    const { state, outside } = startedWorld()
    const answer = deferred<boolean>()
    outside.confirm.mockReturnValueOnce(answer.promise)
    const first = state.showInvalidDialog('expired')
    await state.showInvalidDialog('expired again')
    expect(outside.confirm).toHaveBeenCalledTimes(1)
    expect(outside.confirm).toHaveBeenCalledWith('expired', 'home_shop')
    answer.resolve(true)
    await first
    expect(outside.toFront).toHaveBeenCalled()
    expect(outside.toShop).toHaveBeenCalled()
  })
})
