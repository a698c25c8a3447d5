import { of, type Observable } from 'rxjs'
import type { InitTask } from '../InitTaskManager'
import type { StartupServices } from '../StartupServices'

/** The first run of an installation tells the service, in the background. */
export class ActivateTask implements InitTask {
  constructor(private readonly services: StartupServices) {}

  run(): Observable<void> {
    if (this.services.isFirstInstall()) {
      this.services.activate().subscribe({ error: (error: unknown) => this.services.toastError(error) })
    }
    return of(undefined)
  }
}
