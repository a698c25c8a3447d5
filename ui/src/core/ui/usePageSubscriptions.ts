import { onBeforeUnmount } from 'vue'
import type { Observable, Observer, Subscription } from 'rxjs'
import { CentralHub } from '@/core/hub/CentralHub'

/** A page's running requests, cancelled when the page is destroyed. */
export function usePageSubscriptions() {
  const running = new Set<Subscription>()
  onBeforeUnmount(() => {
    for (const subscription of running) subscription.unsubscribe()
    running.clear()
  })

  function subscribe<T>(stream: Observable<T>, observer: Partial<Observer<T>>): Subscription {
    const subscription = stream.subscribe(observer)
    if (!subscription.closed) {
      running.add(subscription)
      subscription.add(() => running.delete(subscription))
    }
    return subscription
  }

  /** Runs an operation for its outcome: `onDone` when it completes, else its error is toasted. */
  function run(
    operation: Observable<unknown>,
    onDone: () => void,
    onError: (error: unknown) => void = (error) => CentralHub.toastService.toastError(error),
  ): Subscription {
    return subscribe(operation, { complete: onDone, error: onError })
  }

  return { subscribe, run }
}
