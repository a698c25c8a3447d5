import { defaultIfEmpty, Observable, take, type Subscription } from 'rxjs'
import { TaskManager } from '@/core/task/TaskManager'

/** How the request of an operation ended. */
export type RequestOutcome<R> = { ok: true; value: R } | { ok: false; error: unknown }

/**
 * Runs operations one at a time, in the order they were subscribed. Each has two phases: a
 * request, which a subscriber that leaves cancels, and a settle step that begins once the request
 * has ended and then runs to its end, holding the queue, whoever still listens. So a sign-in is
 * never left half done, and the next operation never sees one.
 */
export class CommitQueue {
  private readonly tasks = new TaskManager()

  run<R, T>(request: () => Observable<R>, settle: (outcome: RequestOutcome<R>) => Promise<T>): Observable<T> {
    return new Observable<T>((subscriber) => {
      let listening = true
      let settling = false
      let requestSubscription: Subscription | undefined
      let completeTask: (() => void) | undefined

      const settleWith = (outcome: RequestOutcome<R>, complete: () => void) => {
        settling = true
        Promise.resolve()
          .then(() => settle(outcome))
          .then(
            (value) => {
              if (!listening) return
              subscriber.next(value)
              subscriber.complete()
            },
            (error: unknown) => listening && subscriber.error(error),
          )
          .finally(complete)
      }

      const id = this.tasks.addTask((complete) => {
        completeTask = complete
        if (!listening) return complete()
        let sent: Observable<R>
        try {
          sent = request()
        } catch (error) {
          return settleWith({ ok: false, error }, complete)
        }
        requestSubscription = sent.pipe(defaultIfEmpty(undefined as R), take(1)).subscribe({
          next: (value) => settleWith({ ok: true, value }, complete),
          error: (error: unknown) => settleWith({ ok: false, error }, complete),
        })
      })

      return () => {
        listening = false
        if (this.tasks.removeTask(id) || settling) return
        requestSubscription?.unsubscribe()
        completeTask?.()
      }
    })
  }
}
