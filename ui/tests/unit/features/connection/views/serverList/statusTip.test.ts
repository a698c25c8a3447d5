import { describe, expect, it } from 'vitest'
import { ServerApplyState } from '@/features/connection/ClashConfigManager'
import { LoadState } from '@/features/connection/VPNRepository'
import {
  MIN_LOADING_TIP_MS,
  retryForce,
  StatusTip,
  tipOf,
  type ListStates,
  type Tip,
} from '@/features/connection/views/serverList/statusTip'

const { INIT, LOADING, LOAD_SUCCESS, LOAD_FAILED } = LoadState
const { APPLYING, APPLY_SUCCESS, APPLY_FAILED } = ServerApplyState

describe('tipOf', () => {
  it.each([
    [LOADING, APPLY_FAILED, 'loading'],
    [LOADING, APPLY_SUCCESS, 'loading'],
    [LOAD_SUCCESS, APPLYING, 'loading'],
    [LOAD_SUCCESS, APPLY_SUCCESS, 'none'],
    [LOAD_SUCCESS, APPLY_FAILED, 'applyFailed'],
    [LOAD_FAILED, APPLY_SUCCESS, 'failed'],
    [INIT, APPLYING, 'failed'],
  ] as const)('load %s, apply %s: %s', (load, apply, tip) => {
    expect(tipOf({ load, apply })).toBe(tip)
  })

  it('retries a failed load plainly and a failed apply by force', () => {
    expect(retryForce({ load: LOAD_FAILED, apply: APPLY_SUCCESS })).toBe(false)
    expect(retryForce({ load: INIT, apply: APPLY_SUCCESS })).toBe(false)
    expect(retryForce({ load: LOAD_SUCCESS, apply: APPLY_FAILED })).toBe(true)
  })
})

/** A status tip over a hand-driven clock. */
function tipFixture(initial: ListStates) {
  let now = 0
  let states = initial
  const timers: { at: number; fn: () => void; cancelled: boolean }[] = []
  const shown: [number, Tip][] = []
  const tip = new StatusTip({
    read: () => states,
    now: () => now,
    later: (fn, ms) => {
      const timer = { at: now + ms, fn, cancelled: false }
      timers.push(timer)
      return () => (timer.cancelled = true)
    },
    show: (t, at) => shown.push([at, t]),
  })
  return {
    tip,
    shown,
    pending: () => timers.filter((t) => !t.cancelled && t.at >= now).length,
    set(next: Partial<ListStates>) {
      states = { ...states, ...next }
      tip.update()
    },
    advance(ms: number) {
      const until = now + ms
      for (;;) {
        const due = timers.filter((t) => !t.cancelled && t.at <= until).sort((a, b) => a.at - b.at)[0]
        if (!due) break
        due.cancelled = true
        now = due.at
        due.fn()
      }
      now = until
    },
  }
}

describe('StatusTip', () => {
  it('keeps the loading tip for the rest of its second when a load fails after 300 ms', () => {
    const f = tipFixture({ load: INIT, apply: APPLY_SUCCESS })
    f.set({ load: LOADING })
    f.advance(300)
    f.set({ load: LOAD_FAILED })
    expect(f.shown).toEqual([[0, 'loading']])
    f.advance(699)
    expect(f.shown).toEqual([[0, 'loading']])
    f.advance(1)
    expect(f.shown).toEqual([
      [0, 'loading'],
      [MIN_LOADING_TIP_MS, 'failed'],
    ])
  })

  it('shows the outcome at once after a loading tip of a second or more', () => {
    const f = tipFixture({ load: LOADING, apply: APPLY_SUCCESS })
    f.tip.update()
    f.advance(1500)
    f.set({ load: LOAD_SUCCESS, apply: APPLYING })
    f.set({ apply: APPLY_FAILED })
    expect(f.shown).toEqual([
      [0, 'loading'],
      [1500, 'applyFailed'],
    ])
  })

  it('counts the second from the loading tip through the apply, with one pending look at a time', () => {
    const f = tipFixture({ load: LOADING, apply: APPLY_SUCCESS })
    f.tip.update()
    f.advance(200)
    f.set({ load: LOAD_SUCCESS, apply: APPLYING })
    f.advance(200)
    f.set({ apply: APPLY_SUCCESS })
    f.advance(100)
    f.set({ apply: APPLY_SUCCESS })
    expect(f.pending()).toBe(1)
    f.advance(600)
    expect(f.shown).toEqual([
      [0, 'loading'],
      [1000, 'none'],
    ])
  })

  it('starts the second again when a new load begins', () => {
    const f = tipFixture({ load: LOADING, apply: APPLY_SUCCESS })
    f.tip.update()
    f.advance(800)
    f.set({ load: LOAD_FAILED })
    f.set({ load: LOADING })
    f.advance(300)
    f.set({ load: LOAD_SUCCESS })
    f.advance(699)
    expect(f.shown).toEqual([[0, 'loading']])
    f.advance(1)
    expect(f.shown.at(-1)).toEqual([1800, 'none'])
  })

  it('drops its pending look when the view closes', () => {
    const f = tipFixture({ load: LOADING, apply: APPLY_SUCCESS })
    f.tip.update()
    f.set({ load: LOAD_FAILED })
    f.tip.close()
    f.advance(2000)
    expect(f.shown).toEqual([[0, 'loading']])
  })
})
