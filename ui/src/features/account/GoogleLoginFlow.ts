import type { Observable, Subscription } from 'rxjs'
import { CommonDialog } from '@/core/dialog/CommonDialog'
import { DisplayUtil } from '@/lib/DisplayUtil'
import { I18nString } from '@/i18n'

/** What the sign-in page's Google button works with. */
export interface GoogleLoginDeps {
  /** The browser sign-in: one Firebase ID token. */
  googleIdToken(): Observable<string>
  /** The service login with that token. */
  serviceLogin(idToken: string): Observable<void>
  /** The overlay of the service login. */
  showLoading(): void
  hideLoading(): void
  /**
   * The page's own overlay while the user is in the browser: it leaves the title bar free, so the
   * back arrow (and Esc) can end a sign-in that will never be answered.
   */
  showWaiting(shown: boolean): void
  onFocusGained(listener: () => void): () => void
  /** The dialog asking whether to keep waiting for the browser. */
  askToKeepWaiting(onKeepWaiting: () => void, onCancel: () => void): { close(): void }
  onSignedIn(): void
  onFailed(error: unknown): void
}

/**
 * The Google button of the sign-in page. The waiting overlay covers the page while the user is in
 * the browser; when the user comes back to the window before the browser answered, the page asks
 * whether to keep waiting. A new tap replaces a sign-in still running; `cancel` ends one at any
 * time.
 */
export class GoogleLoginFlow {
  private browser: Subscription | undefined
  private service: Subscription | undefined
  private dialog: { close(): void } | undefined
  private overlay = false
  private waiting = false
  private readonly stopFocus: () => void

  constructor(private readonly deps: GoogleLoginDeps) {
    this.stopFocus = deps.onFocusGained(() => this.onFocusGained())
  }

  get isWaitingForBrowser(): boolean {
    return this.browser !== undefined
  }

  start(): void {
    this.cancel()
    this.setWaiting(true)
    this.browser = this.deps.googleIdToken().subscribe({
      next: (idToken) => {
        this.browser = undefined
        this.closeDialog()
        this.setWaiting(false)
        this.setOverlay(true)
        this.service = this.deps.serviceLogin(idToken).subscribe({
          complete: () => this.finish(() => this.deps.onSignedIn()),
          error: (error: unknown) => this.finish(() => this.deps.onFailed(error)),
        })
      },
      error: (error: unknown) => this.finish(() => this.deps.onFailed(error)),
    })
  }

  /** Ends a running sign-in without a word; the overlays go. */
  cancel(): void {
    this.browser?.unsubscribe()
    this.browser = undefined
    this.service?.unsubscribe()
    this.service = undefined
    this.closeDialog()
    this.setWaiting(false)
    this.setOverlay(false)
  }

  dispose(): void {
    this.cancel()
    this.stopFocus()
  }

  private finish(report: () => void): void {
    this.browser = undefined
    this.service = undefined
    this.closeDialog()
    this.setWaiting(false)
    this.setOverlay(false)
    report()
  }

  private onFocusGained(): void {
    if (!this.browser || this.dialog) return
    this.setWaiting(false)
    this.dialog = this.deps.askToKeepWaiting(
      () => {
        this.dialog = undefined
        this.setWaiting(true)
      },
      () => {
        this.dialog = undefined
        this.cancel()
      },
    )
  }

  private closeDialog(): void {
    this.dialog?.close()
    this.dialog = undefined
  }

  private setWaiting(shown: boolean): void {
    if (shown === this.waiting) return
    this.waiting = shown
    this.deps.showWaiting(shown)
  }

  private setOverlay(shown: boolean): void {
    if (shown === this.overlay) return
    this.overlay = shown
    if (shown) this.deps.showLoading()
    else this.deps.hideLoading()
  }
}

/** The keep-waiting dialog of the page: HTML text at 12 design pixels, never closed by a tap outside. */
export function keepWaitingDialog(onKeepWaiting: () => void, onCancel: () => void): { close(): void } {
  const dialog = new CommonDialog({
    content: I18nString('cancel_google_login_dialog_content', { size: DisplayUtil.px2vw(12) }),
    isContentHtml: true,
    confirm: I18nString('cancel_google_login_dialog_confirm'),
    cancel: I18nString('cancel_google_login_dialog_cancel'),
    cancelable: false,
  })
  dialog.on('Confirm', () => {
    dialog.dismiss()
    onKeepWaiting()
  })
  dialog.on('Cancel', () => {
    dialog.dismiss()
    onCancel()
  })
  dialog.show()
  return { close: () => dialog.dismiss() }
}
