import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import TextFieldDialog from '@/core/dialog/TextFieldDialog.vue'
import { I18nString } from '@/i18n'

/**
 * The hidden address dialog: one server-configuration address. It closes only by its close icon
 * or a confirm; a new dialog starts with an empty field.
 */
export function showReloadConfigDialog(onConfirm: (address: string) => void): void {
  const zIndex = nextDialogZIndex()
  const dialog = mountDialog(TextFieldDialog, () => ({
    class: 'reload-config-dialog',
    title: I18nString('reload_config_dialog_title'),
    placeholder: I18nString('reload_config_dialog_address_prompt'),
    confirmText: I18nString('common_confirm'),
    zIndex,
    onClose: () => dialog.unmount(),
    onConfirm: (address: string) => {
      dialog.unmount()
      onConfirm(address)
    },
  }))
}
