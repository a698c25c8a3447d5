import { reactive } from 'vue'
import { mountDialog, nextDialogZIndex, type MountedDialog } from '@/core/dialog/mountDialog'
import { VersionInfo } from '@/records/base'
import { instanceSlot } from '@/state/singleton'
import { UpgradeRunner, type UpgradeDialogState, type UpgradePorts } from './UpgradeRunner'
import UpgradeDialogView from './UpgradeDialogView.vue'

export interface UpgradeManagerPorts extends UpgradePorts {
  /** The service page (the dialog's service link). */
  toService(): void
}

interface Shown {
  info: VersionInfo
  runner: UpgradeRunner
  dialog: MountedDialog
}

const slot = instanceSlot<UpgradeManager>('UpgradeManager')

/** The one upgrade dialog: from the start-up chain's version check and from any reply that asks for it. */
export class UpgradeManager {
  static readonly getInstance = slot.get

  static readonly create = (ports: UpgradeManagerPorts) => slot.set(new UpgradeManager(ports))

  private shown: Shown | undefined
  private closedWaiters: Array<() => void> = []

  constructor(private readonly ports: UpgradeManagerPorts) {}

  get isShown(): boolean {
    return this.shown !== undefined
  }

  /** Another version replaces the dialog; the same version again changes nothing. */
  showDialog(info: VersionInfo, onCancel?: () => void): void {
    if (this.shown && !VersionInfo.equals(this.shown.info, info)) this.hideDialog()
    if (this.shown) return
    const state = reactive<UpgradeDialogState>({ confirmText: '', confirmEnabled: true, cancelShown: false })
    const runner = new UpgradeRunner(info, state, this.ports)
    const zIndex = nextDialogZIndex()
    const dialog = mountDialog(UpgradeDialogView, () => ({
      versionName: info.versionName,
      content: info.content,
      ...state,
      zIndex,
      onConfirm: () => runner.confirm(),
      onCancel: () => {
        this.hideDialog()
        onCancel?.()
      },
      onService: () => this.ports.toService(),
    }))
    this.shown = { info, runner, dialog }
  }

  hideDialog(): void {
    const shown = this.shown
    if (!shown) return
    this.shown = undefined
    shown.runner.cancel()
    shown.dialog.unmount()
    const waiters = this.closedWaiters
    this.closedWaiters = []
    for (const resolve of waiters) resolve()
  }

  /** Resolves once no dialog is shown: at once, or when the one shown closes. */
  whenClosed(): Promise<void> {
    if (!this.shown) return Promise.resolve()
    return new Promise((resolve) => this.closedWaiters.push(resolve))
  }
}
