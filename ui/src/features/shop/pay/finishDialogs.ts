import { CommonDialog } from '@/core/dialog/CommonDialog'
import { escapeHtml, I18nString, type I18nKey } from '@/i18n'

const confirmText = () => I18nString('pay_finish_dialog_content_confirm')
const cancelText = () => I18nString('pay_finish_dialog_content_cancel')

/** The dialog's lines: the first, a blank line, then the tips. */
function finishHtml(first: I18nKey, withActivationTip: boolean): string {
  const lines = [
    escapeHtml(I18nString(first)),
    '',
    escapeHtml(I18nString('pay_finish_dialog_tip1', { confirm: confirmText() })),
    escapeHtml(I18nString('pay_finish_dialog_tip2', { cancel: cancelText() })),
  ]
  if (withActivationTip) lines.push(escapeHtml(I18nString('pay_finish_dialog_tip3')))
  return lines.join('<br>')
}

export interface FinishActions {
  /** The user says the payment is made. */
  onPaid(): void
  /** The user says it is not (the QR page then goes back). */
  onNotYet?(): void
}

function finishDialog(content: string, cancelable: boolean, actions: FinishActions): CommonDialog {
  const dialog = new CommonDialog({
    content,
    isContentHtml: true,
    contentTextAlign: 'left',
    confirm: confirmText(),
    cancel: cancelText(),
    cancelable,
  })
  dialog.on('Cancel', () => {
    dialog.dismiss()
    actions.onNotYet?.()
  })
  dialog.on('Confirm', () => {
    dialog.dismiss()
    actions.onPaid()
  })
  return dialog.show()
}

/** After the payment page opened in the browser: only its buttons close it. */
export const showBrowserFinishDialog = (actions: FinishActions) =>
  finishDialog(finishHtml('pay_finish_dialog_content1', false), false, actions)

/** When the user leaves the QR page: a tap outside closes it and stays on the page. */
export const showQrFinishDialog = (actions: FinishActions) =>
  finishDialog(finishHtml('pay_finish_dialog_content2', true), true, actions)
