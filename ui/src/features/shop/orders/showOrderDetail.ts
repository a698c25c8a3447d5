import { CentralHub } from '@/core/hub/CentralHub'
import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import { I18nString } from '@/i18n'
import OrderDetailDialogView from './OrderDetailDialogView.vue'
import type { Detail } from './orderRows'

/** The detail dialog of an order or a card exchange; "common_confirm" or a tap outside closes it. */
export function showOrderDetail(detail: Detail): void {
  const zIndex = nextDialogZIndex()
  const dialog = mountDialog(OrderDetailDialogView, () => ({
    detail,
    zIndex,
    onClose: () => dialog.unmount(),
    onCopy: (text: string) =>
      CentralHub.clipboardService.writeText(text).then(
        () => CentralHub.toastService.toastInfo(I18nString('common_copied')),
        (error: unknown) => CentralHub.toastService.toastError(error),
      ),
  }))
}
