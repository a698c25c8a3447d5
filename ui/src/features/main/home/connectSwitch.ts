// The home tab's connect switch: stop when started; else the connect checks, then start.
import type { Observable } from 'rxjs'
import { connectRefusal } from '@/features/connection'
import { I18nString } from '@/i18n'
import type { AccountInfoBean } from '@/state/beans'

export interface ConnectSwitchDeps {
  isLogined(): boolean
  /** Opens the sign-in. */
  confirmLogin(): void
  state: {
    isClashStarted(): boolean
    startClash(): Observable<void>
    stopClash(): Observable<void>
    showInvalidDialog(text: string): void
  }
  account(): AccountInfoBean | undefined
  /** The service's clock, ms. */
  now(): number
  toastInfo(text: string): void
  toastError(error: unknown): void
  showLoading(): void
  hideLoading(): void
}

function underOverlay(stream: Observable<void>, deps: ConnectSwitchDeps): void {
  deps.showLoading()
  stream.subscribe({
    complete: () => deps.hideLoading(),
    error: (error: unknown) => {
      deps.hideLoading()
      deps.toastError(error)
    },
  })
}

export function toggleConnection(deps: ConnectSwitchDeps): void {
  if (!deps.isLogined()) {
    deps.confirmLogin()
    return
  }
  if (deps.state.isClashStarted()) {
    underOverlay(deps.state.stopClash(), deps)
    return
  }
  const refusal = connectRefusal(true, deps.account(), deps.now())
  if (refusal?.kind === 'login') deps.confirmLogin()
  else if (refusal?.kind === 'toast') deps.toastInfo(I18nString(refusal.key))
  else if (refusal?.kind === 'invalidPlan') deps.state.showInvalidDialog(I18nString(refusal.key))
  else underOverlay(deps.state.startClash(), deps)
}
