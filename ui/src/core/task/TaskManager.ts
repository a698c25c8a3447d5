import { Observable } from 'rxjs'

export type Task = (complete: () => void) => void

interface QueuedTask {
  id: number
  run: Task
}

/** Runs tasks one at a time in the order added; the next starts when the running one completes. */
export class TaskManager {
  private nextId = 1
  private readonly waiting: QueuedTask[] = []
  private running = false

  addTask(task: Task): number {
    const id = this.nextId++
    this.waiting.push({ id, run: task })
    this.startNext()
    return id
  }

  /** Whether a waiting (not yet started) task was removed. */
  removeTask(id: number): boolean {
    const at = this.waiting.findIndex((task) => task.id === id)
    if (at < 0) return false
    this.waiting.splice(at, 1)
    return true
  }

  addTaskObservable<T>(fn: () => Observable<T>): Observable<T> {
    return new Observable<T>((subscriber) => {
      let finish: (() => void) | undefined
      let inner: { unsubscribe(): void } | undefined
      let closed = false
      const id = this.addTask((complete) => {
        finish = complete
        if (closed) return complete()
        try {
          inner = fn().subscribe({
            next: (value) => subscriber.next(value),
            error: (error: unknown) => {
              subscriber.error(error)
              complete()
            },
            complete: () => {
              subscriber.complete()
              complete()
            },
          })
        } catch (error) {
          subscriber.error(error)
          complete()
        }
      })
      return () => {
        closed = true
        if (!this.removeTask(id)) {
          inner?.unsubscribe()
          finish?.()
        }
      }
    })
  }

  addTaskPromise<T>(fn: () => Promise<T> | T): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      this.addTask((complete) => {
        Promise.resolve().then(fn).then(resolve, reject).finally(complete)
      })
    })
  }

  private startNext(): void {
    if (this.running) return
    const task = this.waiting.shift()
    if (!task) return
    this.running = true
    let completed = false
    const complete = () => {
      // A task that completes twice must not start two successors.
      if (completed) return
      completed = true
      this.running = false
      this.startNext()
    }
    try {
      task.run(complete)
    } catch (error) {
      console.error('Task failed', error)
      complete()
    }
  }
}
