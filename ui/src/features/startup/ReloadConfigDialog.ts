import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import ReloadConfigDialogView from './ReloadConfigDialogView.vue'

/**
 * The hidden address dialog: one server-configuration address. It closes only by its close icon
 * or a confirm; a new dialog starts with an empty field.
 */
export function showReloadConfigDialog(onConfirm: (address: string) => void): void {
  const zIndex = nextDialogZIndex()
  const dialog = mountDialog(ReloadConfigDialogView, () => ({
    zIndex,
    onClose: () => dialog.unmount(),
    onConfirm: (address: string) => {
      dialog.unmount()
      onConfirm(address)
    },
  }))
}
