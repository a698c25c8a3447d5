import type { Observable } from 'rxjs'
import { fromAsync } from '@/api/streams'
import { Emitter } from '@/lib/Emitter'
import type { I18nKey } from '@/i18n'
import type { AccountInfoBean } from '@/state/beans'
import type { ConnectionNative, EventSource, Feedback, Logger } from './ports'
import { SerialQueue } from './SerialQueue'
import { instanceSlot } from './singleton'
import { AccountValidity } from './accountValidity'

export interface ClashStateDeps {
  native: Pick<ConnectionNative, 'isClashConfigValid' | 'startClash' | 'stopClash'>
  signIn: EventSource<{ Logout: { code: number } }>
  /** VPNRepository: the stored account and the plan running out. */
  vpn: EventSource<{
    AccountChanged: AccountInfoBean | undefined
    AccountTimeExpired: void
    AccountTrafficOver: void
  }> & {
    getAccount(): AccountInfoBean | undefined
  }
  config: EventSource<{ ServersLost: void }>
  /** The system's confirm dialog; true when confirmed. */
  confirm(content: string, confirmLabel: string): Promise<boolean>
  /** Un-minimises, shows and focuses the window (a failure is logged, not thrown). */
  toFront(): Promise<void>
  toShop(): void
  text(key: I18nKey): string
  feedback: Feedback
  logger: Logger
}

const slot = instanceSlot<ClashStateManager>('ClashStateManager')

/**
 * Starts and stops the core. The started flag lives only in the page: it is false at every page
 * start, whatever the core does, and changes only when a start or stop succeeded.
 */
export class ClashStateManager extends Emitter<{ ClashStartedChanged: boolean }> {
  private started = false
  /** Start and stop never overlap. */
  private readonly tasks = new SerialQueue()
  private invalidDialogOpen = false

  static readonly getInstance = slot.get
  static readonly create = (deps: ClashStateDeps) => slot.set(new ClashStateManager(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: ClashStateDeps) {
    super()
    const stop = () => this.stopClash().subscribe({ error: (e: unknown) => deps.feedback.toastError(e) })
    deps.signIn.on('Logout', stop)
    deps.vpn.on('AccountChanged', (account) => {
      if (!account) stop()
    })
    deps.vpn.on('AccountTimeExpired', () => {
      const account = deps.vpn.getAccount()
      if (!account || !AccountValidity.billsByTime(account)) return
      this.showInvalidDialog(deps.text('home_connect_error_vip_expire'))
      stop()
    })
    deps.vpn.on('AccountTrafficOver', () => {
      const account = deps.vpn.getAccount()
      if (!account || !AccountValidity.billsByTraffic(account)) return
      this.showInvalidDialog(deps.text('home_connect_error_traffic_over'))
      stop()
    })
    deps.config.on('ServersLost', () => {
      if (!this.started) return
      deps.feedback.toastInfo(deps.text('server_list_tip_load_failed'))
      stop()
    })
  }

  isClashStarted(): boolean {
    return this.started
  }

  /** Fails with the text of "profile_not_ready" when the core has no valid configuration. */
  startClash(): Observable<void> {
    return this.tasks.addTask(() =>
      fromAsync(async () => {
        if (this.started) return
        this.deps.logger.i('startCalsh')
        if (!(await this.deps.native.isClashConfigValid())) throw new Error(this.deps.text('profile_not_ready'))
        await this.deps.native.startClash()
        this.setStarted(true)
      }),
    )
  }

  stopClash(): Observable<void> {
    return this.tasks.addTask(() =>
      fromAsync(async () => {
        if (!this.started) return
        this.deps.logger.i('stopCalsh')
        await this.deps.native.stopClash()
        this.setStarted(false)
      }),
    )
  }

  /** The invalid-plan dialog; one at a time. Confirm leads to the shop. */
  async showInvalidDialog(content: string): Promise<void> {
    if (this.invalidDialogOpen) return
    this.invalidDialogOpen = true
    try {
      if (!(await this.deps.confirm(content, this.deps.text('home_shop')))) return
      await this.deps.toFront()
      this.deps.toShop()
    } catch (error) {
      this.deps.logger.e('Show invalid dialog failed.', error)
    } finally {
      this.invalidDialogOpen = false
    }
  }

  private setStarted(started: boolean): void {
    if (started === this.started) return
    this.started = started
    this.emit('ClashStartedChanged', started)
  }
}
