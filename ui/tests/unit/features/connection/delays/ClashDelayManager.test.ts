import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ClashConfigManager } from '@/features/connection/ClashConfigManager'
import {
  ClashDelayManager,
  DELAY_ERRORS_LOGGED,
  DELAY_TESTS_IN_FLIGHT,
} from '@/features/connection/delays/ClashDelayManager'
import { BUILT_IN_TEST_URL, rangeDelay, shownDelay } from '@/features/connection/delays/delayValues'
import { Route } from '@/records/enums'
import { StorageKeys } from '@/state/keys'
import { connectionWorld, deferred, node, serverList } from '../../../support/connectionWorld'

describe('delay values', () => {
  it.each([
    [300, 50],
    [5, 0],
    [6, 1],
    [-1, -1],
  ])('a measured %i ms shows %i', (measured, shown) => {
    expect(shownDelay(measured)).toBe(shown)
  })

  it.each([
    ['the low end', [120, 80], 0, { delay: 80, afterMs: 180 }],
    ['the high end', [120, 80], 0.999, { delay: 120, afterMs: 220 }],
    ['only the first two numbers', [10, 20, 5000], 0.5, { delay: 15, afterMs: 115 }],
    ['a range of one number fails after 5 s', [90], 0.5, { delay: -1, afterMs: 5000 }],
    ['no range fails after 5 s', [], 0.5, { delay: -1, afterMs: 5000 }],
  ])('a node that is not measured: %s', (_name, range, random, expected) => {
    expect(rangeDelay(range, random)).toEqual(expected)
  })
})

describe('testing every node', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  const list = serverList(Route.OUT, {
    nodes: [node(1, 'A'), node(2, 'B'), node(3, 'Locked', { node_status: 0, delay: [120, 80] })],
  })

  async function delays(stored = true) {
    const world = connectionWorld({ entries: stored ? { [StorageKeys.servers]: JSON.stringify(list) } : {} })
    world.start()
    const manager = ClashDelayManager.getInstance()
    const changes: string[] = []
    manager.on('DelayReset', () => changes.push('reset'))
    manager.on('NodeDelayChanged', ({ name, delay }) => changes.push(`${name}=${delay}`))
    const ratios: unknown[] = []
    manager.on('NodeDelayFailedRatioChanged', (ratio) => ratios.push(ratio))
    await vi.advanceTimersByTimeAsync(0)
    changes.length = 0
    return { ...world, manager, changes, ratios }
  }

  it('starts a round on every applied list: measured nodes at once, the others from their range', async () => {
    const world = await delays()
    world.native.delayTest.mockImplementation(async (name) => (name === 'A' ? 300 : -1))
    ClashConfigManager.getInstance().emit('ProxyChanged', list)
    await vi.advanceTimersByTimeAsync(0)
    expect(world.native.delayTest).toHaveBeenCalledWith('A', 'http://svc.test/generate_204', 5000)
    expect(world.manager.getNodeDelay('A')).toBe(50)
    expect(world.manager.getNodeDelay('B')).toBe(-1)
    expect(world.manager.getNodeDelay('Locked')).toBe(-2)
    // Random 0.5 in [80, 120] is 100, shown after 100 + 100 ms.
    await vi.advanceTimersByTimeAsync(199)
    expect(world.manager.getNodeDelay('Locked')).toBe(-2)
    await vi.advanceTimersByTimeAsync(1)
    expect(world.manager.getNodeDelay('Locked')).toBe(100)
    expect(world.ratios.at(-1)).toEqual({ totalCount: 3, failedCount: 1 })
    expect(world.native.delayTest).not.toHaveBeenCalledWith('Locked', expect.anything(), expect.anything())
  })

  it('drops the answers of an earlier round and logs a failed test by the node name', async () => {
    const world = await delays()
    const slow = deferred<number>()
    world.native.delayTest.mockReturnValueOnce(slow.promise)
    ClashConfigManager.getInstance().emit('ProxyChanged', list)
    world.native.delayTest.mockResolvedValueOnce(600).mockRejectedValueOnce(new Error('timeout'))
    world.manager.delayTestAll()
    slow.resolve(60)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(world.manager.getNodeDelay('A')).toBe(100)
    expect(world.changes.filter((c) => c === 'reset')).toHaveLength(2)
    expect(world.logs).toContainEqual({ level: 'e', text: 'Delay test error: B' })
  })

  it('keeps a bounded number of tests in flight, across rounds, and counts failures as they come', async () => {
    const world = await delays()
    const big = serverList(Route.OUT, {
      nodes: Array.from({ length: DELAY_TESTS_IN_FLIGHT + 8 }, (_, i) => node(i + 1, `N${i}`)),
    })
    const answers: Array<ReturnType<typeof deferred<number>>> = []
    world.native.delayTest.mockImplementation(() => {
      answers.push(deferred<number>())
      return answers.at(-1)!.promise
    })
    ClashConfigManager.getInstance().emit('ProxyChanged', big)
    expect(answers).toHaveLength(DELAY_TESTS_IN_FLIGHT)
    // Waiting nodes show nothing yet; the ones asked show that they are being tested.
    expect(world.manager.getNodeDelay('N0')).toBe(-2)
    expect(world.manager.getNodeDelay(`N${DELAY_TESTS_IN_FLIGHT}`)).toBeUndefined()
    answers[0]!.resolve(-1)
    await vi.advanceTimersByTimeAsync(0)
    expect(answers).toHaveLength(DELAY_TESTS_IN_FLIGHT + 1)
    expect(world.native.delayTest).toHaveBeenLastCalledWith(`N${DELAY_TESTS_IN_FLIGHT}`, expect.anything(), 5000)
    expect(world.ratios.at(-1)).toEqual({ totalCount: DELAY_TESTS_IN_FLIGHT + 8, failedCount: 1 })
    // A new round starts only as the tests of the last one end.
    world.manager.delayTestAll()
    expect(answers).toHaveLength(DELAY_TESTS_IN_FLIGHT + 1)
    answers[1]!.resolve(60)
    await vi.advanceTimersByTimeAsync(0)
    expect(answers).toHaveLength(DELAY_TESTS_IN_FLIGHT + 2)
    expect(world.native.delayTest).toHaveBeenLastCalledWith('N0', expect.anything(), 5000)
    expect(world.manager.getNodeDelay('N1')).toBeUndefined()
    expect(world.ratios.at(-1)).toEqual({ totalCount: DELAY_TESTS_IN_FLIGHT + 8, failedCount: 0 })
  })

  it('logs the first failures of a round and counts the others in one line at its end', async () => {
    const world = await delays()
    const count = DELAY_TESTS_IN_FLIGHT * 3
    const big = serverList(Route.OUT, { nodes: Array.from({ length: count }, (_, i) => node(i + 1, `N${i}`)) })
    world.native.delayTest.mockRejectedValue('Core not running')
    world.logs.length = 0
    ClashConfigManager.getInstance().emit('ProxyChanged', big)
    await vi.advanceTimersByTimeAsync(0)
    expect(world.logs.filter((l) => l.level === 'e').map((l) => l.text)).toEqual([
      ...Array.from({ length: DELAY_ERRORS_LOGGED }, (_, i) => `Delay test error: N${i}`),
      `Delay tests failed: ${count} of ${count} nodes (the first ${DELAY_ERRORS_LOGGED} logged)`,
    ])
  })

  it('measures against the built-in address when no list is stored', async () => {
    const world = await delays(false)
    ClashConfigManager.getInstance().emit('ProxyChanged', list)
    expect(world.native.delayTest).toHaveBeenCalledWith('A', BUILT_IN_TEST_URL, 5000)
  })
})
