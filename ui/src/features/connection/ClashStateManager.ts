import type { Observable } from 'rxjs'
import { fromAsync } from '@/api/streams'
import { Emitter } from '@/lib/Emitter'
import type { I18nKey } from '@/i18n'
import type { CoreState } from '@/bridge/HybridManager'
import type { AccountInfoBean } from '@/state/beans'
import { instanceSlot } from '@/state/singleton'
import type { ConnectionNative, EventSource, Feedback, Logger } from './ports'
import { SerialQueue } from './SerialQueue'
import { AccountValidity } from './accountValidity'

export interface ClashStateDeps {
  native: Pick<ConnectionNative, 'isClashConfigValid' | 'startClash' | 'stopClash' | 'getRunningConfig' | 'on'>
  /** The core as the native side ran it when the page started (it loaded again over a connection). */
  initial: CoreState
  signIn: EventSource<{ Logout: { code: number } }>
  /** VPNRepository: the stored account and the plan running out. */
  vpn: EventSource<{
    AccountChanged: AccountInfoBean | undefined
    AccountTimeExpired: void
    AccountTrafficOver: void
  }> & {
    getAccount(): AccountInfoBean | undefined
  }
  config: EventSource<{ ServersLost: void }> & {
    /** Puts the page's current configuration in force; fails with a message for the user. */
    applyBeforeConnect(): Promise<void>
  }
  /** The system's confirm dialog; true when confirmed. */
  confirm(content: string, confirmLabel: string): Promise<boolean>
  /** A message the user must see: the window comes to the front with it. */
  notice(content: string): void
  /** Un-minimises, shows and focuses the window (a failure is logged, not thrown). */
  toFront(): Promise<void>
  toShop(): void
  text(key: I18nKey): string
  feedback: Feedback
  logger: Logger
}

const slot = instanceSlot<ClashStateManager>('ClashStateManager')

/**
 * How often, and how far apart, a started core is asked whether it runs: for 30 s (a slow start
 * included), and often, so that a core ended soon after its start is known to have run or not.
 */
const LOOKS = 120
const LOOK_GAP_MS = 250

/**
 * Starts and stops the core. The page starts from the core as the native side runs it (a page
 * that loaded again, its renderer having ended, finds the connection on); afterwards the flags
 * change only when a start or stop succeeded or the native side reports the core's end. While a
 * core that ended by itself is being brought back the connection is on but not started: the page
 * and the tray show it off, and a core that cannot be brought back turns the connection off.
 */
export class ClashStateManager extends Emitter<{ ClashStartedChanged: boolean }> {
  /** The user's connection is on: the native side wants the core. */
  private wanted = false
  /** ...but its core ended and is being brought back. */
  private coreDown = false
  /** The core of this connection has answered its controller: an end before that is a start that failed. */
  private coreRan = false
  /** The look at a core brought back that is current; an end or a stop makes it stale. */
  private backCheck = 0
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
      if (!this.wanted) return
      deps.feedback.toastInfo(deps.text('server_list_tip_load_failed'))
      stop()
    })
    deps.native.on('ClashStartRunning', () => {
      if (this.wanted && this.coreDown) void this.confirmRunning(++this.backCheck)
    })
    deps.native.on('ClashCoreEnded', (how) => this.onCoreEnded(how))
    if (deps.initial.wanted) {
      this.wanted = true
      this.coreDown = !deps.initial.running
      // A connection an earlier page turned on had its core running: one brought back is back.
      this.coreRan = true
      deps.logger.i(`The connection is on: its core ${deps.initial.running ? 'runs' : 'is being brought back'}`)
      // Its return may have been announced before this page listened.
      if (this.coreDown) void this.confirmRunning(++this.backCheck)
    }
  }

  /** Connected: the connection is on and its core runs. */
  isClashStarted(): boolean {
    return this.wanted && !this.coreDown
  }

  /** The connection is on, its core running or being brought back. */
  isConnectionOn(): boolean {
    return this.wanted
  }

  /**
   * Puts the page's configuration in force first (a failure refuses with its message), then
   * starts the core; fails with the text of "profile_not_ready" when the core has no valid
   * configuration. Asked while the core is being brought back, it starts it over at once.
   */
  startClash(): Observable<void> {
    return this.tasks.addTask(() =>
      fromAsync(async () => {
        if (this.isClashStarted()) return
        if (this.wanted) await this.stopNow()
        this.deps.logger.i('startCalsh')
        await this.deps.config.applyBeforeConnect()
        if (!(await this.deps.native.isClashConfigValid())) throw new Error(this.deps.text('profile_not_ready'))
        await this.deps.native.startClash()
        this.change(() => {
          this.wanted = true
          this.coreDown = false
          this.coreRan = false
        })
        void this.confirmRunning(++this.backCheck)
      }),
    )
  }

  stopClash(): Observable<void> {
    return this.tasks.addTask(() => fromAsync(() => this.stopNow()))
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

  private async stopNow(): Promise<void> {
    if (!this.wanted) return
    this.deps.logger.i('stopCalsh')
    await this.deps.native.stopClash()
    this.backCheck++
    this.change(() => {
      this.wanted = false
      this.coreDown = false
    })
  }

  /**
   * Looks at a started core until it answers its controller: then it runs. A core brought back
   * counts as back only then: one that ends at once (its port taken) was started but never ran, and
   * the page keeps showing the connection off.
   */
  private async confirmRunning(check: number): Promise<void> {
    const current = () => check === this.backCheck && this.wanted
    for (let attempt = 0; attempt < LOOKS; attempt++) {
      if (attempt > 0) await new Promise((resolve) => setTimeout(resolve, LOOK_GAP_MS))
      if (!current()) return
      const answered = await this.deps.native.getRunningConfig().then(
        () => true,
        () => false,
      )
      if (!current()) return
      if (!answered) continue
      const ranBefore = this.coreRan
      this.coreRan = true
      if (!this.coreDown) return this.deps.logger.i('The core runs')
      this.deps.logger.i('The core is back')
      this.change(() => (this.coreDown = false))
      this.deps.feedback.toastInfo(this.deps.text(ranBefore ? 'connection_core_back' : 'connection_core_started'))
      return
    }
  }

  private onCoreEnded(how: 'recovering' | 'failed'): void {
    this.backCheck++
    if (!this.wanted) return
    if (how === 'recovering') {
      if (this.coreDown) return
      this.deps.logger.w('The core ended; it is being brought back')
      this.change(() => (this.coreDown = true))
      // A core that never answered did not drop a connection: the connection never started.
      this.deps.feedback.toastInfo(
        this.deps.text(this.coreRan ? 'connection_core_ended' : 'connection_core_not_started'),
      )
      return
    }
    this.deps.logger.e('The core ended and cannot be brought back; the connection is turned off')
    // Turned off for good: nothing suggests a further try would do better.
    this.stopClash().subscribe({
      complete: () => this.deps.notice(this.deps.text('connection_core_failed')),
      error: (e: unknown) => this.deps.feedback.toastError(e),
    })
  }

  /** Runs a change of the flags and announces a change of what the page shows. */
  private change(apply: () => void): void {
    const before = this.isClashStarted()
    apply()
    const after = this.isClashStarted()
    if (after !== before) this.emit('ClashStartedChanged', after)
  }
}
