import { NEVER, Observable, of } from 'rxjs'
import { CommonDialog } from '@/core/dialog/CommonDialog'
import { I18nString } from '@/i18n'
import { BUILD_IDENTIFIER } from '../buildIdentifier'
import type { InitTask } from '../InitTaskManager'
import type { StartupServices } from '../StartupServices'

/** An installation whose "config.json" belongs to another build stops here; its only way out is to quit. */
export class PackageCheckTask implements InitTask {
  constructor(private readonly services: StartupServices) {}

  run(): Observable<void> {
    if (this.services.localPlatform() === BUILD_IDENTIFIER) return of(undefined)
    const dialog = new CommonDialog({
      content: I18nString('splash_package_damaged'),
      disableCancel: true,
      cancelable: false,
    })
    dialog.on('Confirm', () => this.services.quit().catch((error: unknown) => this.services.toastError(error)))
    dialog.show()
    return NEVER
  }
}
