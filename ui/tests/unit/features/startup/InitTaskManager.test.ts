import { describe, expect, it, vi } from 'vitest'
import { NEVER, Observable, of, Subject, throwError } from 'rxjs'
import {
  InitTaskManager,
  LONG_WAIT_MS,
  type ChainControl,
  type InitPayload,
  type InitTask,
} from '@/features/startup/InitTaskManager'

/** A task that records its runs and lets the test decide each one's outcome. */
class ScriptedTask implements InitTask {
  runs: { payload: InitPayload; chain: ChainControl; outcome: Subject<void> }[] = []
  run(payload: InitPayload, chain: ChainControl): Observable<void> {
    const outcome = new Subject<void>()
    this.runs.push({ payload, chain, outcome })
    return outcome
  }
  complete(run = this.runs.length - 1): void {
    this.runs[run]!.outcome.complete()
  }
  fail(): void {
    this.runs.at(-1)!.outcome.error(new Error('failed'))
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('InitTaskManager', () => {
  it('runs the tasks one after another and tells the listener once, at the end', () => {
    const [a, b] = [new ScriptedTask(), new ScriptedTask()]
    const chain = InitTaskManager.create([a, b])
    const finished: string[] = []
    chain.attach({ onInitFinished: () => finished.push('done') })
    expect([a.runs.length, b.runs.length, chain.taskIndex]).toEqual([1, 0, 0])
    a.complete()
    expect([b.runs.length, chain.taskIndex]).toEqual([1, 1])
    b.complete()
    expect(finished).toEqual(['done'])
    expect([chain.isFinished(), chain.taskIndex]).toEqual([true, -1])
  })

  it('holds on a failed task until its dialog retries it, and a retry goes on from there', () => {
    const [a, b] = [new ScriptedTask(), new ScriptedTask()]
    const chain = InitTaskManager.create([a, b])
    chain.attach({ onInitFinished: () => undefined })
    a.fail()
    expect([b.runs.length, chain.taskIndex]).toEqual([0, 0])
    a.runs[0]!.chain.retry()
    expect(a.runs.length).toBe(2)
    a.complete()
    expect(b.runs.length).toBe(1)
  })

  it('runs again from the task before on an entered address, with the payload kept', () => {
    const [version, config] = [new ScriptedTask(), new ScriptedTask()]
    const chain = InitTaskManager.create([version, config])
    chain.attach({ onInitFinished: () => undefined })
    version.complete()
    config.fail()
    config.runs[0]!.payload.check_version_url = 'http://127.0.0.1:9/server-config/spare'
    config.runs[0]!.chain.restartFromPrevious()
    expect(version.runs.length).toBe(2)
    expect(version.runs[1]!.payload.check_version_url).toBe('http://127.0.0.1:9/server-config/spare')
    // The first round's late completion does not move the chain.
    version.complete(0)
    expect(config.runs.length).toBe(1)
  })

  it('a task that completes at once leaves the next one cancellable', () => {
    const next = new ScriptedTask()
    const chain = InitTaskManager.create([{ run: () => of(undefined) }, next])
    chain.attach({ onInitFinished: () => undefined })
    expect(next.runs[0]!.outcome.observed).toBe(true)
    next.runs[0]!.chain.retry()
    expect(next.runs[0]!.outcome.observed).toBe(false)
    expect(next.runs[1]!.outcome.observed).toBe(true)
  })

  it('starts only once, and a listener attached after the end hears of it on the next turn', async () => {
    const counted = { runs: 0 }
    const task: InitTask = { run: () => (counted.runs++, of(undefined)) }
    const chain = InitTaskManager.create([task])
    const heard: string[] = []
    chain.attach({ onInitFinished: () => heard.push('first') })
    chain.attach({ onInitFinished: () => heard.push('second') })
    expect(heard).toEqual(['first'])
    await settle()
    expect(heard).toEqual(['first', 'second'])
    expect(counted.runs).toBe(1)
  })

  it('stays on a task that never completes (the damaged package)', () => {
    const after = new ScriptedTask()
    const chain = InitTaskManager.create([{ run: () => NEVER }, after])
    chain.attach({ onInitFinished: () => undefined })
    expect([after.runs.length, chain.isFinished()]).toEqual([0, false])
    const failing = InitTaskManager.create([{ run: () => throwError(() => new Error('x')) }, after])
    failing.attach({ onInitFinished: () => undefined })
    expect(after.runs.length).toBe(0)
  })

  it('says a word when the service keeps it waiting, and takes it back once the service answers', () => {
    vi.useFakeTimers()
    try {
      const [version, config] = [new ScriptedTask(), new ScriptedTask()]
      const chain = InitTaskManager.create([version, config])
      const heard: boolean[] = []
      chain.attach({ onInitFinished: () => undefined, onLongWait: (waiting) => heard.push(waiting) })
      // An answer within the time says nothing.
      version.runs[0]!.chain.waitingOnService(true)
      vi.advanceTimersByTime(LONG_WAIT_MS - 1)
      version.runs[0]!.chain.waitingOnService(false)
      vi.advanceTimersByTime(LONG_WAIT_MS)
      expect(heard).toEqual([])
      version.complete()
      config.runs[0]!.chain.waitingOnService(true)
      vi.advanceTimersByTime(LONG_WAIT_MS)
      expect(heard).toEqual([true])
      // The next step (or a failure dialog) ends the wait.
      config.complete()
      expect(heard).toEqual([true, false])
      // A task of an earlier round no longer speaks for the chain.
      version.runs[0]!.chain.waitingOnService(true)
      vi.advanceTimersByTime(LONG_WAIT_MS)
      expect(heard).toEqual([true, false])
    } finally {
      vi.useRealTimers()
    }
  })
})
