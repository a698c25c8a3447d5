import { firstValueFrom, type Observable } from 'rxjs'
import { fromAsync } from '@/api/streams'
import type { I18nKey } from '@/i18n'
import { StringUtil } from '@/lib/StringUtil'
import { instanceSlot } from '@/state/singleton'
import type { ConnectionNative, EventSource, Logger } from './ports'

/** The TUN flags (SettingRepository). */
export interface TunSettings {
  getEnableTun(): boolean
  setEnableTun(enable: boolean): void
  isGrantedTunPermission(): boolean
  setGrantedTunPermission(granted: boolean): void
  resetTun(): void
}

export interface ClashTunDeps {
  native: Pick<ConnectionNative, 'grantTunPermission' | 'restartCoreIfRunning' | 'getRunningConfig'>
  settings: TunSettings
  config: { setEnableTun(enable: boolean): Observable<void> }
  state: EventSource<{ ClashStartedChanged: boolean }> & { isClashStarted(): boolean }
  isWindows(): boolean
  /** The system's message dialog of type error. */
  showError(content: string): Promise<void>
  text(key: I18nKey): string
  logger: Logger
}

/** The running configuration is read this long after TUN was switched on, and between reads. */
export const TUN_CHECK_WAIT_MS = 1000
export const TUN_CHECK_READS = 5

const slot = instanceSlot<ClashTunManager>('ClashTunManager')

/** Switches TUN and checks that the running core really took it. */
export class ClashTunManager {
  /** The running check; a new one cancels it. */
  private check: { cancelled: boolean; timer?: ReturnType<typeof setTimeout> } | undefined

  static readonly getInstance = slot.get
  static readonly create = (deps: ClashTunDeps) => slot.set(new ClashTunManager(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: ClashTunDeps) {
    deps.state.on('ClashStartedChanged', (started) => {
      if (started) this.checkTun()
    })
  }

  /**
   * Fails with the error of the step that failed; the stored flag then stays as it was. A refused
   * permission is also shown with its reason: the tray, which asks for TUN, shows nothing itself.
   */
  setEnableTun(enable: boolean): Observable<void> {
    return fromAsync(async () => {
      const { native, settings } = this.deps
      if (enable === settings.getEnableTun()) return
      if (enable && !settings.isGrantedTunPermission()) {
        await native.grantTunPermission().catch((error: unknown) => {
          void this.deps.showError(`${this.deps.text('start_clash_tun_failed')}\n${StringUtil.getErrorString(error)}`)
          throw error
        })
        settings.setGrantedTunPermission(true)
        await native.restartCoreIfRunning()
      }
      await firstValueFrom(this.deps.config.setEnableTun(enable), { defaultValue: undefined })
      settings.setEnableTun(enable)
      if (enable) this.checkTun()
    })
  }

  /** Reads the running configuration and resets TUN when the core runs without it. */
  checkTun(): void {
    if (this.check) {
      this.check.cancelled = true
      clearTimeout(this.check.timer)
    }
    if (!this.shouldHaveTun()) return
    const check: { cancelled: boolean; timer?: ReturnType<typeof setTimeout> } = { cancelled: false }
    this.check = check
    void this.runCheck(check)
  }

  private shouldHaveTun(): boolean {
    const { state, settings } = this.deps
    return state.isClashStarted() && settings.getEnableTun() && settings.isGrantedTunPermission()
  }

  private async runCheck(check: { cancelled: boolean; timer?: ReturnType<typeof setTimeout> }): Promise<void> {
    const wait = () => new Promise<void>((resolve) => (check.timer = setTimeout(resolve, TUN_CHECK_WAIT_MS)))
    for (let read = 1; read <= TUN_CHECK_READS; read++) {
      await wait()
      if (check.cancelled) return
      let config
      try {
        config = await this.deps.native.getRunningConfig()
      } catch {
        continue
      }
      if (check.cancelled || !this.shouldHaveTun()) return
      if (config.tun?.enable) return
      this.deps.logger.e('ClashStartTunError.')
      this.deps.settings.resetTun()
      const windows = this.deps.isWindows()
      await this.deps.showError(this.deps.text(windows ? 'start_clash_tun_failed_windows' : 'start_clash_tun_failed'))
      return
    }
    if (!check.cancelled) this.deps.logger.w('getRunningConfig failed')
  }
}
