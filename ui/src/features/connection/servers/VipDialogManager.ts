import type { I18nKey } from '@/i18n'
import { instanceSlot } from '@/state/singleton'

/** The dialog object the manager shows (CommonDialog). */
export interface VipDialog {
  on(event: 'Cancel' | 'Confirm' | 'Dismiss', listener: () => void): void
  show(): void
  dismiss(): void
}

export interface VipDialogDeps {
  createDialog(options: { content: string; confirm: string; cancelable: boolean }): VipDialog
  text(key: I18nKey): string
  toShop(): void
}

const slot = instanceSlot<VipDialogManager>('VipDialogManager')

/** Offers the VIP plans when a locked server is chosen; one dialog at a time. */
export class VipDialogManager {
  private dialog: VipDialog | undefined

  static readonly getInstance = slot.get
  static readonly create = (deps: VipDialogDeps) => slot.set(new VipDialogManager(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: VipDialogDeps) {}

  showDialog(): void {
    if (this.dialog) return
    const dialog = this.deps.createDialog({
      content: this.deps.text('server_list_vip_dialog_content'),
      confirm: this.deps.text('server_list_vip_dialog_confirm'),
      cancelable: false,
    })
    this.dialog = dialog
    dialog.on('Dismiss', () => {
      if (this.dialog === dialog) this.dialog = undefined
    })
    dialog.on('Cancel', () => dialog.dismiss())
    dialog.on('Confirm', () => {
      dialog.dismiss()
      this.deps.toShop()
    })
    dialog.show()
  }

  hideDialog(): void {
    this.dialog?.dismiss()
  }
}
