import { describe, expect, it, vi } from 'vitest'
import { Observable, of, Subject, throwError, type Subscriber } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { Emitter } from '@/lib/Emitter'
import { AgentManager } from '@/features/rewards/agent/AgentManager'
import type { AgentInfoBean } from '@/features/rewards/beans'
import { drawLottery, type LotteryOutcome } from '@/features/rewards/lottery/lotteryDraw'
import { LotteryManager, type LotteryDesc } from '@/features/rewards/lottery/LotteryManager'

class SignIn extends Emitter<{ Login: unknown; Logout: unknown }> {
  signedIn = false
  isLogined = () => this.signedIn
}

/** A fetch whose answers the test gives; it records cancellations. */
function pending<T>() {
  const calls: Subscriber<T>[] = []
  const cancelled: number[] = []
  const answered = new Set<number>()
  const fetch = () =>
    new Observable<T>((subscriber) => {
      const at = calls.push(subscriber) - 1
      return () => {
        if (!answered.has(at)) cancelled.push(at)
      }
    })
  const answer = (at: number, value: T) => {
    answered.add(at)
    calls[at]!.next(value)
    calls[at]!.complete()
  }
  return { calls, cancelled, fetch, answer }
}

describe('AgentManager', () => {
  function agent() {
    const signIn = new SignIn()
    const desc = pending<string>()
    const info = pending<AgentInfoBean>()
    const toastError = vi.fn()
    const manager = AgentManager.create({ signIn, fetchDesc: desc.fetch, fetchInfo: info.fetch, toastError })
    const events: unknown[] = []
    manager.on('AgentDescChanged', (text) => events.push(['desc', text]))
    manager.on('AgentInfoChanged', (value) => events.push(['info', value]))
    return { signIn, desc, info, toastError, manager, events }
  }

  it('loads the description until one is held; a newer load replaces the running one', () => {
    const t = agent()
    t.manager.checkLoadAgentDesc()
    t.manager.checkLoadAgentDesc()
    expect(t.desc.cancelled).toEqual([0])
    t.desc.answer(1, 'Earn with friends')
    t.manager.checkLoadAgentDesc()
    expect(t.desc.calls).toHaveLength(2)
    expect(t.events).toEqual([['desc', 'Earn with friends']])
  })

  it('loads the rates at sign-in and on a check while signed in, announcing real changes only', () => {
    const t = agent()
    t.manager.checkLoadAgentInfo()
    expect(t.info.calls).toHaveLength(0)
    t.signIn.signedIn = true
    t.signIn.emit('Login', {})
    t.info.answer(0, { rebate_ratio: 0.1 })
    t.manager.checkLoadAgentInfo()
    t.info.answer(1, { rebate_ratio: 0.1 })
    t.manager.checkLoadAgentInfo()
    t.info.answer(2, { rebate_ratio: 0.1, first_rebate_ratio: 0.2 })
    expect(t.events).toEqual([
      ['info', { rebate_ratio: 0.1 }],
      ['info', { rebate_ratio: 0.1, first_rebate_ratio: 0.2 }],
    ])
  })

  it('sign-out cancels the rates on their way and forgets them; failures are toasted', () => {
    const t = agent()
    t.signIn.signedIn = true
    t.signIn.emit('Login', {})
    t.info.answer(0, { rebate_ratio: 0.1 })
    t.manager.checkLoadAgentInfo()
    t.signIn.emit('Logout', {})
    expect(t.info.cancelled).toEqual([1])
    expect(t.manager.getAgentInfo()).toBeUndefined()
    expect(t.events.at(-1)).toEqual(['info', undefined])

    const failing = AgentManager.create({
      signIn: t.signIn,
      fetchDesc: () => throwError(() => new Error('offline')),
      fetchInfo: t.info.fetch,
      toastError: t.toastError,
    })
    failing.checkLoadAgentDesc()
    expect(t.toastError).toHaveBeenCalledWith(new Error('offline'))
  })
})

describe('LotteryManager', () => {
  class Focus extends Emitter<{ FocusedChanged: boolean }> {}
  const signIn = () => new Emitter<{ SignInChanged: void }>()

  it('loads at start and on each focus gain while none runs, announcing changes only', () => {
    const focus = new Focus()
    const desc = pending<LotteryDesc>()
    const manager = LotteryManager.create({
      focus,
      signIn: signIn(),
      fetchDesc: desc.fetch,
      draw: () => of({ desc: '' }),
      logger: { e: vi.fn() },
    })
    const changes: unknown[] = []
    manager.on('InfoChanged', (info) => changes.push(info))
    manager.start()
    manager.start()
    focus.emit('FocusedChanged', true)
    expect(desc.calls).toHaveLength(1)
    desc.answer(0, { status: true, desc: 'One draw' })
    focus.emit('FocusedChanged', false)
    focus.emit('FocusedChanged', true)
    desc.answer(1, { status: true, desc: 'One draw' })
    focus.emit('FocusedChanged', true)
    desc.answer(2, { status: false })
    expect(changes).toEqual([{ status: true, desc: 'One draw' }, { status: false }])
  })

  it('logs a failed load and loads again at the next focus gain', () => {
    const focus = new Focus()
    const logger = { e: vi.fn() }
    let fail = true
    const manager = LotteryManager.create({
      focus,
      signIn: signIn(),
      fetchDesc: () => (fail ? throwError(() => new Error('down')) : of({ status: true })),
      draw: () => of({ desc: '' }),
      logger,
    })
    manager.start()
    expect(logger.e).toHaveBeenCalledWith('Load Lottery desc failed.', new Error('down'))
    fail = false
    focus.emit('FocusedChanged', true)
    expect(manager.getInfo()).toEqual({ status: true })
  })

  it('asks again with a new sign-in, dropping a load that went out with the old token', () => {
    const account = signIn()
    const desc = pending<LotteryDesc>()
    const manager = LotteryManager.create({
      focus: new Focus(),
      signIn: account,
      fetchDesc: desc.fetch,
      draw: () => of({ desc: '' }),
      logger: { e: vi.fn() },
    })
    manager.start()
    account.emit('SignInChanged')
    expect(desc.calls).toHaveLength(2)
    expect(desc.cancelled).toEqual([0])
    desc.answer(0, { status: false })
    desc.answer(1, { status: true })
    expect(manager.getInfo()).toEqual({ status: true })
  })

  it('announces a won draw with its prize', () => {
    const manager = LotteryManager.create({
      focus: new Focus(),
      signIn: signIn(),
      fetchDesc: () => new Subject<LotteryDesc>(),
      draw: () => of({ desc: '1 day VIP' }),
      logger: { e: vi.fn() },
    })
    const wins: string[] = []
    manager.on('LotterySuccess', (prize) => wins.push(prize))
    const prizes: string[] = []
    manager.doLottery().subscribe((prize) => prizes.push(prize))
    expect([wins, prizes]).toEqual([['1 day VIP'], ['1 day VIP']])
  })
})

describe('a draw of the lottery', () => {
  it.each<{ name: string; answer: Observable<string>; outcome?: LotteryOutcome; toasted?: boolean }>([
    { name: 'a prize', answer: of('1 day VIP'), outcome: { kind: 'success', prize: '1 day VIP' } },
    {
      name: 'not open (108)',
      answer: throwError(() => new ApiError(ApiErrorCode.LOTTERY_NOT_DURING, 'closed')),
      outcome: { kind: 'notDuring' },
    },
    {
      name: 'already drawn (109)',
      answer: throwError(() => new ApiError(ApiErrorCode.LOTTERY_COMPLETED)),
      outcome: { kind: 'completed' },
    },
    { name: 'another error', answer: throwError(() => new ApiError(ApiErrorCode.FAILED, 'busy')), toasted: true },
  ])('$name', ({ answer, outcome, toasted = false }) => {
    const showOutcome = vi.fn()
    const toastError = vi.fn()
    drawLottery({ confirmLogin: (ok) => ok(), draw: () => answer, showOutcome, toastError })
    expect(showOutcome.mock.calls).toEqual(outcome ? [[outcome]] : [])
    expect(toastError).toHaveBeenCalledTimes(toasted ? 1 : 0)
  })

  it('draws nothing until the user is signed in', () => {
    const draw = vi.fn(() => of('x'))
    drawLottery({ confirmLogin: () => undefined, draw, showOutcome: vi.fn(), toastError: vi.fn() })
    expect(draw).not.toHaveBeenCalled()
  })
})
