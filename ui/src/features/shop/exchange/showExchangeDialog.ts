import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import { CentralHub } from '@/core/hub/CentralHub'
import { underLoading } from '@/core/ui/underLoading'
import { I18nString } from '@/i18n'
import { ShopRepository } from '../ShopRepository'
import ExchangeDialogView from './ExchangeDialogView.vue'

/**
 * The card exchange dialog: the trimmed code is exchanged under the loading overlay; success
 * closes it, an error keeps it open. A new dialog starts with an empty field.
 */
export function showExchangeDialog(onExchanged?: () => void): void {
  const hub = CentralHub
  const zIndex = nextDialogZIndex()
  const dialog = mountDialog(ExchangeDialogView, () => ({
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
