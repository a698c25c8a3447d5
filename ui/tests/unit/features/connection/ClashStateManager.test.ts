import { firstValueFrom } from 'rxjs'
import { describe, expect, it, vi } from 'vitest'
import { VPNRepository } from '@/features/connection/VPNRepository'
import { ClashConfigManager } from '@/features/connection/ClashConfigManager'
import { ClashStateManager } from '@/features/connection/ClashStateManager'
import { Route } from '@/records/enums'
import { BillingType } from '@/records/enums'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import type { AccountInfoBean } from '@/state/beans'
import { StorageKeys } from '@/state/keys'
import { connectionWorld, deferred, serverList, settle } from '../../support/connectionWorld'

const run = (stream: ReturnType<ClashStateManager['startClash']>) => firstValueFrom(stream, { defaultValue: undefined })

function startedWorld() {
  const world = connectionWorld({ entries: { [StorageKeys.servers]: JSON.stringify(serverList(Route.OUT)) } })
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

describe('a connect only on the configuration the page asks for', () => {
  it.each([
    ['the last apply failed', 'refused', 1, 'connect_refused_apply_failed'],
    ['the last apply failed and the core takes it now', undefined, 1, undefined],
  ] as const)('%s: the configuration is sent again first', async (_name, again, sentMore, refusal) => {
    const world = startedWorld()
    await settle(20)
    world.native.updateConfig.mockRejectedValueOnce('Valid clash config failed. proxy B: duplicate name')
    await expect(run(ClashConfigManager.getInstance().applyConfig())).rejects.toBeDefined()
    const sentBefore = world.sent().length
    if (again) world.native.updateConfig.mockRejectedValueOnce(again)
    const started = run(world.state.startClash())
    if (refusal) await expect(started).rejects.toThrow(refusal)
    else await started
    expect(world.sent().length - sentBefore).toBe(sentMore)
    expect(world.native.startClash).toHaveBeenCalledTimes(refusal ? 0 : 1)
    expect(world.state.isClashStarted()).toBe(!refusal)
  })

  it('sends nothing more when the core already holds what the page asks for', async () => {
    const world = startedWorld()
    await settle(20)
    const sentBefore = world.sent().length
    await run(world.state.startClash())
    expect(world.sent().length).toBe(sentBefore)
    expect(world.native.startClash).toHaveBeenCalledTimes(1)
  })

  it('refuses while there is no server list: a core without servers sends everything direct', async () => {
    const world = connectionWorld()
    world.start()
    const state = ClashStateManager.getInstance()
    await expect(run(state.startClash())).rejects.toThrow('connect_refused_no_servers')
    expect(world.native.startClash).not.toHaveBeenCalled()
  })
})

describe('a page that loads again while the connection is on', () => {
  it.each([
    { name: 'runs', running: true, shownBack: [] },
    { name: 'is being brought back', running: false, shownBack: [['connection_core_back']] },
  ])('shows it on once its core $name, and a sign-out stops it', async ({ running, shownBack }) => {
    const world = connectionWorld({ entries: { [StorageKeys.servers]: JSON.stringify(serverList(Route.OUT)) } })
    world.start({ wanted: true, running })
    const state = ClashStateManager.getInstance()
    expect(state.isConnectionOn()).toBe(true)
    expect(state.isClashStarted()).toBe(running)
    // A core brought back that answers is back, also when its start was announced before the page listened.
    await settle(20)
    expect(state.isClashStarted()).toBe(true)
    expect(world.outside.feedback.toastInfo.mock.calls).toEqual(shownBack)
    world.signIn.emit('Logout', { code: 0 })
    await settle(20)
    expect(world.native.stopClash).toHaveBeenCalledTimes(1)
    expect(state.isConnectionOn()).toBe(false)
  })
})

describe('a core that ends by itself', () => {
  it('shows the connection off while the core is brought back, and on again when it is', async () => {
    vi.useFakeTimers()
    try {
      const world = startedWorld()
      await vi.advanceTimersByTimeAsync(0)
      await run(world.state.startClash())
      // The core answers: it runs.
      await vi.advanceTimersByTimeAsync(0)
      world.coreEnded('recovering')
      world.coreEnded('recovering')
      expect(world.state.isClashStarted()).toBe(false)
      expect(world.state.isConnectionOn()).toBe(true)
      world.startRunning()
      await vi.advanceTimersByTimeAsync(0)
      expect(world.state.isClashStarted()).toBe(true)
      expect(world.changes).toEqual([true, false, true])
      expect(world.outside.feedback.toastInfo.mock.calls).toEqual([['connection_core_ended'], ['connection_core_back']])
      expect(world.native.stopClash).not.toHaveBeenCalled()
    } finally {
      vi.useRealTimers()
    }
  })

  it('does not count a core brought back as back before its controller answers', async () => {
    vi.useFakeTimers()
    try {
      const world = startedWorld()
      await vi.advanceTimersByTimeAsync(0)
      await run(world.state.startClash())
      await vi.advanceTimersByTimeAsync(1000)
      world.coreEnded('recovering')
      world.native.getRunningConfig.mockRejectedValue('Core not running')
      world.startRunning()
      await vi.advanceTimersByTimeAsync(10_000)
      expect(world.state.isClashStarted()).toBe(false)
      // The one brought back ended at once: the connection is turned off, never shown back.
      world.coreEnded('failed')
      await vi.advanceTimersByTimeAsync(0)
      expect(world.changes).toEqual([true, false])
      expect(world.outside.feedback.toastInfo.mock.calls).toEqual([['connection_core_ended']])
      expect(world.outside.notice).toHaveBeenCalledWith('connection_core_failed')
    } finally {
      vi.useRealTimers()
    }
  })

  it('says a connection whose core never answered could not start, and that it is connected once it runs', async () => {
    vi.useFakeTimers()
    try {
      const world = startedWorld()
      await vi.advanceTimersByTimeAsync(0)
      // The core takes the start but ends before it answers (its port taken).
      world.native.getRunningConfig.mockRejectedValue('Core not running')
      await run(world.state.startClash())
      await vi.advanceTimersByTimeAsync(1000)
      world.coreEnded('recovering')
      world.native.getRunningConfig.mockResolvedValue({})
      world.startRunning()
      await vi.advanceTimersByTimeAsync(0)
      expect(world.state.isClashStarted()).toBe(true)
      expect(world.outside.feedback.toastInfo.mock.calls).toEqual([
        ['connection_core_not_started'],
        ['connection_core_started'],
      ])
      // Once it ran, a later end is a dropped connection.
      world.coreEnded('recovering')
      expect(world.outside.feedback.toastInfo.mock.calls.at(-1)).toEqual(['connection_core_ended'])
    } finally {
      vi.useRealTimers()
    }
  })

  it('turns the connection off and tells the user when the core cannot be brought back', async () => {
    const world = startedWorld()
    await run(world.state.startClash())
    world.coreEnded('recovering')
    world.coreEnded('failed')
    await settle(20)
    expect(world.native.stopClash).toHaveBeenCalledTimes(1)
    expect(world.state.isConnectionOn()).toBe(false)
    expect(world.outside.notice).toHaveBeenCalledWith('connection_core_failed')
    expect(world.changes).toEqual([true, false])
  })

  it('starts over at once when the user connects while the core is brought back', async () => {
    const world = startedWorld()
    await run(world.state.startClash())
    world.coreEnded('recovering')
    await run(world.state.startClash())
    expect(world.native.stopClash).toHaveBeenCalledTimes(1)
    expect(world.native.startClash).toHaveBeenCalledTimes(2)
    expect(world.state.isClashStarted()).toBe(true)
  })

  it('means nothing while the connection is off', async () => {
    const world = startedWorld()
    world.coreEnded('failed')
    world.coreEnded('recovering')
    await settle(20)
    expect(world.native.stopClash).not.toHaveBeenCalled()
    expect(world.outside.notice).not.toHaveBeenCalled()
    expect(world.changes).toEqual([])
  })
})
