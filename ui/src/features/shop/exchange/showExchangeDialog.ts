import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import TextFieldDialog from '@/core/dialog/TextFieldDialog.vue'
import { CentralHub } from '@/core/hub/CentralHub'
import { underLoading } from '@/core/ui/underLoading'
import { I18nString } from '@/i18n'
import { ShopRepository } from '../ShopRepository'

/**
 * The card exchange dialog: the trimmed code is exchanged under the loading overlay; success
 * closes it, an error keeps it open. A new dialog starts with an empty field.
 */
export function showExchangeDialog(onExchanged?: () => void): void {
  const hub = CentralHub
  const zIndex = nextDialogZIndex()
  const dialog = mountDialog(TextFieldDialog, () => ({
    class: 'exchange-dialog',
    title: I18nString('mine_exchange'),
    placeholder: I18nString('exchange_dialog_prompt'),
    confirmText: I18nString('exchange_dialog_confirm'),
    name: 'card',
    zIndex,
    onClose: () => dialog.unmount(),
    onConfirm: (code: string) =>
      underLoading(ShopRepository.getInstance().cardExchange(code)).subscribe({
        complete: () => {
          hub.toastService.toastInfo(I18nString('exchange_dialog_exchange_success'))
          dialog.unmount()
          onExchanged?.()
        },
        error: (error: unknown) => hub.toastService.toastError(error),
      }),
  }))
}
