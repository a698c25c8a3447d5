import { CommonDialog } from '@/core/dialog/CommonDialog'
import { I18nString, type I18nKey } from '@/i18n'
import type { ChainControl, InitPayload, InitTask } from '../InitTaskManager'
import type { StartupServices } from '../StartupServices'
import type { Observable } from 'rxjs'

/**
 * A task whose failure offers a retry. The service button appears from the second failure on and
 * opens the official website, leaving the dialog open.
 */
export abstract class RetryTask implements InitTask {
  protected failures = 0

  constructor(
    protected readonly services: StartupServices,
    private readonly failureText: I18nKey,
  ) {}

  abstract run(payload: InitPayload, chain: ChainControl): Observable<void>

  protected showRetry(chain: ChainControl): CommonDialog {
    this.failures++
    const dialog = new CommonDialog({
      content: I18nString(this.failureText),
      confirm: I18nString('common_retry'),
      cancel: I18nString('common_service'),
      disableCancel: this.failures < 2,
      cancelable: false,
    })
    dialog.on('Confirm', () => {
      dialog.dismiss()
      chain.retry()
    })
    dialog.on('Cancel', () => {
      const site = this.services.officialWebsite()
      if (site) this.services.openUrl(site).catch((error: unknown) => this.services.toastError(error))
    })
    return dialog.show()
  }
}
