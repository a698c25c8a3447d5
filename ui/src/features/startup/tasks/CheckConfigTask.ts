import { Observable } from 'rxjs'
import { isGlobalHandledError } from '@/errors/ApiError'
import { CountClickHelper } from '@/lib/CountClickHelper'
import { StringUtil } from '@/lib/StringUtil'
import type { ChainControl, InitPayload } from '../InitTaskManager'
import { showReloadConfigDialog } from '../ReloadConfigDialog'
import type { StartupServices } from '../StartupServices'
import { RetryTask } from './RetryTask'

const ADDRESS_TAPS = 5
const ADDRESS_TAP_GAP_MS = 1000

/**
 * The API configuration and the loaders after it. Five quick taps on the failure dialog's title
 * open the hidden address dialog: the chain then starts over from the version check, asking only
 * the typed server-configuration address.
 */
export class CheckConfigTask extends RetryTask {
  constructor(services: StartupServices) {
    super(services, 'splash_configure_error')
  }

  run(payload: InitPayload, chain: ChainControl): Observable<void> {
    return new Observable<void>((subscriber) => {
      chain.waitingOnService(true)
      const check = this.services.checkConfig().subscribe({
        complete: () => subscriber.complete(),
        error: (error: unknown) => {
          chain.waitingOnService(false)
          this.services.logError(`CheckConfig error: ${StringUtil.getErrorString(error)}`, error)
          subscriber.error(error)
          // An upgrade request (or a lost login) is answered by its own dialog first; the retry
          // follows once that is put away, so the splash never stays without a control.
          const after = isGlobalHandledError(error) ? this.services.upgradeDialogClosed() : Promise.resolve()
          void after.then(() => this.showFailure(payload, chain))
        },
      })
      return () => check.unsubscribe()
    })
  }

  private showFailure(payload: InitPayload, chain: ChainControl): void {
    const retry = this.showRetry(chain)
    const taps = new CountClickHelper(
      () =>
        showReloadConfigDialog((address) => {
          this.failures = 0
          retry.dismiss()
          payload.check_version_url = address
          chain.restartFromPrevious()
        }),
      ADDRESS_TAPS,
      ADDRESS_TAP_GAP_MS,
    )
    retry.on('clickTitle', () => taps.tap())
  }
}
