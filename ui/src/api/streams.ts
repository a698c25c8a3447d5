import { Observable } from 'rxjs'

/**
 * A stream of one value computed by an async function. Unsubscribing stops
 * waiting for it; `active()` tells the function whether anyone still listens.
 */
export function fromAsync<T>(run: (active: () => boolean) => Promise<T>): Observable<T> {
  return new Observable<T>((subscriber) => {
    let listening = true
    run(() => listening).then(
      (value) => {
        if (!listening) return
        subscriber.next(value)
        subscriber.complete()
      },
      (error: unknown) => listening && subscriber.error(error),
    )
    return () => {
      listening = false
    }
  })
}
