import { Subscription, type Observable, type Observer } from 'rxjs'

/**
 * One running subscription at a time: starting one cancels the one before. The new one is known
 * before its source starts, so a source that answers while it is being subscribed (and starts the
 * next step from there) never leaves an older subscription in its place.
 */
export class SerialSubscription {
  private current: Subscription | undefined

  start<T>(source: Observable<T>, observer: Partial<Observer<T>>): void {
    this.cancel()
    const holder = new Subscription()
    this.current = holder
    holder.add(source.subscribe(observer))
  }

  cancel(): void {
    this.current?.unsubscribe()
    this.current = undefined
  }
}
