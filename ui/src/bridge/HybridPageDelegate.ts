// What the app:: handlers need of the page's singletons. The bootstrap hands in an object that
// reaches the repositories and managers; tests hand in a recording one.

export type BillingKind = 'TIME' | 'TRAFFIC' | 'TABP'

export interface AccountState {
  billingType: BillingKind | (string & {})
  /** The plan's time has run out (measured on the server's clock). */
  timeUsedUp: boolean
  trafficUsedUp: boolean
}

export interface HybridPageDelegate {
  getMode(): string | undefined
  setMode(mode: 'global' | 'rule'): void
  /** The display server list {labels}. */
  getServers(): unknown
  /** {label, node}, or nothing when no server is chosen. */
  getActiveServer(): unknown
  activeServer(server: { labelCode: string; name: string }): Promise<void>
  isClashStarted(): boolean
  startClash(): Promise<void>
  stopClash(): Promise<void>
  getEnableTun(): boolean
  setEnableTun(enable: boolean): Promise<void>
  getNodeDelay(name: string): number | undefined
  delayTestAll(): void
  isLoggedIn(): boolean
  /** Opens the login page unless a login is already under way. */
  confirmLogin(): void
  /** The signed-in user's plan, or nothing while the account record is not loaded. */
  getAccount(): AccountState | undefined
  showVipDialog(): void
  /** The invalid-plan dialog with the text of a translation key. */
  showInvalidDialog(key: string): void
  /** A toast with the text of a translation key. */
  toast(key: string): void
}
