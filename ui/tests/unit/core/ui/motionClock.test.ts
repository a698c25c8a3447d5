import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { MOTION_TICK_MS, MotionClock } from '@/core/ui/motionClock'

describe('the motion clock', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] }))
  afterEach(() => vi.useRealTimers())

  const clock = () =>
    new MotionClock({ now: () => performance.now(), setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout })

  it('draws what was asked for the same tick in one run, on the tick, and sleeps in between', () => {
    const motions = clock()
    const runs: string[] = []
    let run = 0
    vi.advanceTimersByTime(30)
    motions.at(performance.now() + 40, (tick) => runs.push(`a@${tick}:${run}`))
    motions.at(performance.now() + 70, (tick) => runs.push(`b@${tick}:${run}`))
    motions.at(performance.now() + 250, (tick) => runs.push(`c@${tick}:${run}`))
    expect(vi.getTimerCount()).toBe(1)
    vi.advanceTimersByTime(MOTION_TICK_MS - 30 - 1)
    expect(runs).toEqual([])
    run = 1
    vi.advanceTimersByTime(1)
    run = 2
    vi.advanceTimersByTime(300)
    expect(runs).toEqual([`a@${MOTION_TICK_MS}:1`, `b@${MOTION_TICK_MS}:1`, `c@${3 * MOTION_TICK_MS}:2`])
    expect(vi.getTimerCount()).toBe(0)
  })

  it('a cancelled frame is not drawn, and its timer goes when nothing else waits', () => {
    const motions = clock()
    const runs: number[] = []
    const cancelFirst = motions.at(100, () => runs.push(1))
    motions.at(500, () => runs.push(2))
    cancelFirst()
    vi.advanceTimersByTime(400)
    expect(runs).toEqual([])
    motions.at(200, () => runs.push(3))()
    vi.advanceTimersByTime(100)
    expect(runs).toEqual([2])
    expect(vi.getTimerCount()).toBe(0)
  })

  it('a draw that fails leaves the others of its tick drawn and the clock running', () => {
    vi.stubGlobal('reportError', vi.fn())
    const motions = clock()
    const runs: number[] = []
    motions.at(100, () => {
      throw new Error('broken')
    })
    motions.at(100, () => runs.push(1))
    motions.at(200, () => runs.push(2))
    vi.advanceTimersByTime(200)
    expect(runs).toEqual([1, 2])
    expect(reportError).toHaveBeenCalledOnce()
    vi.unstubAllGlobals()
  })

  it('runs steps one a step apart after their start, and a cancel drops the steps still to come', () => {
    const motions = clock()
    const runs: string[] = []
    motions.steps(0, 200, 3, (step, tick) => runs.push(`${step}@${tick}`))
    const cancel = motions.steps(0, 100, 3, (step) => runs.push(`other ${step}`))
    vi.advanceTimersByTime(200)
    cancel()
    vi.advanceTimersByTime(1000)
    expect(runs).toEqual(['other 1', '1@200', 'other 2', '2@400', '3@600'])
    expect(vi.getTimerCount()).toBe(0)
  })
})
