import { Observable } from 'rxjs'
import { StringUtil } from '@/lib/StringUtil'
import type { InitTask } from '../InitTaskManager'
import type { StartupServices } from '../StartupServices'

/** A stored login is checked with the service; the chain goes on whatever the answer. */
export class CheckLoginTask implements InitTask {
  constructor(private readonly services: StartupServices) {}

  run(): Observable<void> {
    return new Observable<void>((subscriber) => {
      if (!this.services.hasToken()) {
        subscriber.complete()
        return
      }
      const check = this.services.validToken().subscribe({
        complete: () => subscriber.complete(),
        error: (error: unknown) => {
          this.services.logError(`checkLogin error: ${StringUtil.getErrorString(error)}`, error)
          subscriber.complete()
        },
      })
      return () => check.unsubscribe()
    })
  }
}
