import { Observable } from 'rxjs'
import { StringUtil } from '@/lib/StringUtil'
import type { ChainControl, InitPayload } from '../InitTaskManager'
import type { StartupServices } from '../StartupServices'
import { RetryTask } from './RetryTask'

/** A newer version holds the chain behind the upgrade dialog until the user puts it off. */
export class CheckVersionTask extends RetryTask {
  constructor(services: StartupServices) {
    super(services, 'splash_edition_error')
  }

  run(payload: InitPayload, chain: ChainControl): Observable<void> {
    return new Observable<void>((subscriber) => {
      const address = typeof payload.check_version_url === 'string' ? payload.check_version_url : undefined
      chain.waitingOnService(true)
      const check = this.services.checkVersion(address).subscribe({
        next: (info) => {
          chain.waitingOnService(false)
          if (info) this.services.showUpgrade(info, () => subscriber.complete())
          else subscriber.complete()
        },
        complete: () => undefined,
        error: (error: unknown) => {
          chain.waitingOnService(false)
          this.services.logError(`CheckVersion error: ${StringUtil.getErrorString(error)}`, error)
          subscriber.error(error)
          this.showRetry(chain)
        },
      })
      return () => check.unsubscribe()
    })
  }
}
