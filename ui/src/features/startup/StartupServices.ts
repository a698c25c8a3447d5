import type { Observable } from 'rxjs'
import type { VersionInfo } from '@/records/base'

/** What the start-up tasks use of the rest of the page (tests give their own). */
export interface StartupServices {
  /** `platform` of the installation's "config.json". */
  localPlatform(): unknown
  appName(): string
  quit(): Promise<void>
  toastError(error: unknown): void
  logError(text: string, error?: unknown): void
  install(): Promise<void>
  isFirstInstall(): boolean
  isStatementShowedToday(): boolean
  onStatementShowed(): void
  checkVersion(address?: string): Observable<VersionInfo | undefined>
  /** The upgrade dialog; `onCancel` runs when the user puts the upgrade off. */
  showUpgrade(info: VersionInfo, onCancel: () => void): void
  /** Resolves once no upgrade dialog is shown (at once when none is). */
  upgradeDialogClosed(): Promise<void>
  checkConfig(): Observable<unknown>
  activate(): Observable<void>
  hasToken(): boolean
  validToken(): Observable<unknown>
  officialWebsite(): string | undefined
  openUrl(url: string): Promise<void>
}
