import { Observable } from 'rxjs'
import { markStart } from '@/lib/startMarks'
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
      markStart('token-request')
      const check = this.services.validToken().subscribe({
        complete: () => {
          markStart('token-answer')
          subscriber.complete()
        },
        error: (error: unknown) => {
          markStart('token-answer')
          this.services.logError(`checkLogin error: ${StringUtil.getErrorString(error)}`, error)
          subscriber.complete()
        },
      })
      return () => check.unsubscribe()
    })
  }
}
