import { Observable } from 'rxjs'
import type { ChainControl } from '../InitTaskManager'
import type { StartupServices } from '../StartupServices'
import { RetryTask } from './RetryTask'

/** Copies the installation's "install" folder into place after an upgrade. */
export class InstallTask extends RetryTask {
  constructor(services: StartupServices) {
    super(services, 'splash_install_error')
  }

  run(_payload: unknown, chain: ChainControl): Observable<void> {
    return new Observable<void>((subscriber) => {
      this.services.install().then(
        () => subscriber.complete(),
        (error: unknown) => {
          this.services.logError('Install error', error)
          subscriber.error(error)
          this.showRetry(chain)
        },
      )
    })
  }
}
