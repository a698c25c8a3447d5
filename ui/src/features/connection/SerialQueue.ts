import { Observable } from 'rxjs'
import { TaskManager } from '@/core/task/TaskManager'

/**
 * Runs streams one at a time in the order they were subscribed. Unsubscribing before a task
 * started removes it. A task that has started runs to its end even when its caller leaves: what
 * it does to the core must be over before the next task reaches the core. A task may wait long
 * behind others, so whatever shared state it decides on is read when it starts (ClashTaskQueue
 * states the rule for the core's queue).
 */
export class SerialQueue {
  private readonly tasks = new TaskManager()

  addTask<T>(task: () => Observable<T>): Observable<T> {
    return new Observable<T>((subscriber) => {
      let listening = true
      let started = false
      const id = this.tasks.addTask((complete) => {
        started = true
        if (!listening) return complete()
        try {
          task().subscribe({
            next: (value) => listening && subscriber.next(value),
            error: (error: unknown) => {
              if (listening) subscriber.error(error)
              complete()
            },
            complete: () => {
              if (listening) subscriber.complete()
              complete()
            },
          })
        } catch (error) {
          subscriber.error(error)
          complete()
        }
      })
      return () => {
        listening = false
        if (!started) this.tasks.removeTask(id)
      }
    })
  }
}
