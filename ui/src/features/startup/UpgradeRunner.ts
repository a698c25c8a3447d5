import type { Observable } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { I18nString } from '@/i18n'
import { SerialSubscription } from '@/lib/SerialSubscription'
import type { DownloadProgress } from '@/bridge/HybridManager'
import type { VersionInfo } from '@/records/base'
import { fastestUrl } from './fastestUrl'

/** What the upgrade dialog shows of the runner. */
export interface UpgradeDialogState {
  confirmText: string
  confirmEnabled: boolean
  cancelShown: boolean
}

export interface UpgradePorts {
  httpHead(url: string): Observable<void>
  downloadApp(url: string, progress: (p: DownloadProgress) => void): Observable<string>
  installApp(path: string): Observable<void>
  quit(): Promise<void>
  toastError(error: unknown): void
  toastInfo(text: string): void
  logError(text: string, error?: unknown): void
}

const enum Step {
  Mirror = 0,
  Download = 1,
  Install = 2,
}

/**
 * The upgrade, one step per confirm: the fastest mirror, the installer download with its progress
 * on the confirm button, then the installer's start and the quit. A failed step is offered again.
 */
export class UpgradeRunner {
  private step = Step.Mirror
  private url: string | undefined
  private path: string | undefined
  private readonly running = new SerialSubscription()

  constructor(
    private readonly info: VersionInfo,
    readonly state: UpgradeDialogState,
    private readonly ports: UpgradePorts,
  ) {
    state.confirmText = I18nString('upgrade_dialog_confirm')
    state.confirmEnabled = true
    state.cancelShown = !info.must
  }

  confirm(): void {
    if (!this.state.confirmEnabled) return
    this.start(this.step)
  }

  /** The dialog closed: the running step stops. */
  cancel(): void {
    this.running.cancel()
  }

  private start(step: Step): void {
    this.step = step
    // "Later" stays while the installer is fetched (closing ends the transfer and drops its file);
    // once the installer runs there is nothing left to put off.
    if (!this.info.must) this.state.cancelShown = step !== Step.Install
    this.state.confirmEnabled = false
    const fail = (error: unknown) => this.fail(step, error)
    switch (step) {
      case Step.Mirror:
        this.state.confirmText = '0%'
        this.running.start(
          fastestUrl(this.info.downloadUrls, (url) => this.ports.httpHead(url)),
          {
            next: (url) => {
              this.url = url
              this.start(Step.Download)
            },
            error: fail,
          },
        )
        return
      case Step.Download:
        this.state.confirmText = '0%'
        this.running.start(
          this.ports.downloadApp(this.url!, (p) => this.progress(p)),
          {
            next: (path) => {
              this.path = path
              this.start(Step.Install)
            },
            error: fail,
          },
        )
        return
      case Step.Install:
        this.state.confirmText = I18nString('upgrade_dialog_confirm_install')
        this.running.start(this.ports.installApp(this.path!), {
          complete: () => this.ports.quit().catch(fail),
          error: fail,
        })
    }
  }

  private progress({ loaded, total }: DownloadProgress): void {
    if (typeof total !== 'number' || total <= 0) return
    this.state.confirmText = `${Math.floor((loaded / total) * 100)}%`
  }

  private fail(step: Step, error: unknown): void {
    this.ports.logError('Upgrade failed', error)
    if (step === Step.Install) this.ports.toastError(error)
    else if (error instanceof ApiError && error.code === ApiErrorCode.NET_EXCEPTION) this.ports.toastError(error)
    else this.ports.toastInfo(I18nString('upgrade_failed'))
    if (!this.info.must) this.state.cancelShown = true
    this.state.confirmEnabled = true
    this.state.confirmText = I18nString('common_retry')
  }
}
