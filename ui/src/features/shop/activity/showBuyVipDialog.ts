import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import type { BuyVipEntry } from '../beans'
import BuyVipDialogView from './BuyVipDialogView.vue'

/** The buy-VIP dialog; `onClosed` runs once it is gone. */
export function showBuyVipDialog(entries: BuyVipEntry[], toShop: () => void, onClosed: () => void): void {
  const zIndex = nextDialogZIndex()
  const dialog = mountDialog(
    BuyVipDialogView,
    () => ({
      entries,
      zIndex,
      onClose: () => dialog.unmount(),
      onConfirm: () => {
        dialog.unmount()
        toShop()
      },
    }),
    onClosed,
  )
}
