import { describe, expect, it, vi } from 'vitest'
import { Observable, Subject } from 'rxjs'
import { TaskManager } from '@/core/task/TaskManager'

describe('TaskManager', () => {
  it('runs tasks one at a time in the order added, each after the previous completes', () => {
    const tasks = new TaskManager()
    const log: string[] = []
    const completes: (() => void)[] = []
    const ids = ['a', 'b', 'c'].map((name) =>
      tasks.addTask((complete) => {
        log.push(name)
        completes.push(complete)
      }),
    )
    expect(ids).toEqual([1, 2, 3])
    expect(log).toEqual(['a'])
    completes[0]!()
    completes[0]!() // a second complete must not start two tasks
    expect(log).toEqual(['a', 'b'])
    completes[1]!()
    expect(log).toEqual(['a', 'b', 'c'])
  })

  it('removes only waiting tasks', () => {
    const tasks = new TaskManager()
    const log: number[] = []
    let finish = () => {}
    const first = tasks.addTask((complete) => {
      log.push(1)
      finish = complete
    })
    const second = tasks.addTask((complete) => {
      log.push(2)
      complete()
    })
    const third = tasks.addTask((complete) => {
      log.push(3)
      complete()
    })
    expect(tasks.removeTask(first)).toBe(false)
    expect(tasks.removeTask(second)).toBe(true)
    expect(tasks.removeTask(second)).toBe(false)
    finish()
    expect(log).toEqual([1, 3])
    expect(tasks.removeTask(third)).toBe(false)
  })

  it('goes on after a task that throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const tasks = new TaskManager()
    const log: string[] = []
    tasks.addTask(() => {
      throw new Error('boom')
    })
    tasks.addTask((complete) => {
      log.push('next')
      complete()
    })
    expect(log).toEqual(['next'])
  })

  it('queues an observable task on subscription and completes it with the stream', () => {
    const tasks = new TaskManager()
    const inner = new Subject<number>()
    const values: number[] = []
    let started = 0
    tasks
      .addTaskObservable(() => {
        started++
        return inner
      })
      .subscribe((v) => values.push(v))
    const after: string[] = []
    tasks.addTask((complete) => {
      after.push('next')
      complete()
    })
    expect(started).toBe(1)
    inner.next(7)
    expect(after).toEqual([])
    inner.complete()
    expect(values).toEqual([7])
    expect(after).toEqual(['next'])
  })

  it('drops a waiting observable task when unsubscribed before its turn, and completes a running one', () => {
    const tasks = new TaskManager()
    let release = () => {}
    tasks.addTask((complete) => (release = complete))
    let started = false
    const waiting = tasks
      .addTaskObservable(() => {
        started = true
        return new Observable<number>()
      })
      .subscribe()
    waiting.unsubscribe()
    release()
    expect(started).toBe(false)

    let torn = false
    const running = tasks.addTaskObservable(() => new Observable<number>(() => () => (torn = true))).subscribe()
    const after: string[] = []
    tasks.addTask((complete) => {
      after.push('next')
      complete()
    })
    running.unsubscribe()
    expect(torn).toBe(true)
    expect(after).toEqual(['next'])
  })

  it('completes a promise task whatever it gives', async () => {
    const tasks = new TaskManager()
    const failed = tasks.addTaskPromise(() => Promise.reject(new Error('no')))
    const thrown = tasks.addTaskPromise(() => {
      throw new Error('sync no')
    })
    const ok = tasks.addTaskPromise(() => 3)
    await expect(failed).rejects.toThrow('no')
    await expect(thrown).rejects.toThrow('sync no')
    await expect(ok).resolves.toBe(3)
  })
})
