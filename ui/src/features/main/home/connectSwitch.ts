// The home tab's connect switch: stop when started; else the connect checks, then start.
import type { Observable } from 'rxjs'
import { connectRefusal, showRefusal } from '@/features/connection'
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
  if (!refusal) return underOverlay(deps.state.startClash(), deps)
  if (refusal.kind === 'login') return deps.confirmLogin()
  showRefusal(refusal, {
    toastInfo: (text) => deps.toastInfo(text),
    showInvalidDialog: (text) => deps.state.showInvalidDialog(text),
  })
}
