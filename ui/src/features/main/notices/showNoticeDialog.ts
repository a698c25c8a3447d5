import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import { I18nString } from '@/i18n'
import type { NoticeBean } from '@/records/hall'
import NoticeDialogView from './NoticeDialogView.vue'

/** The notice pop-up: its title and content with one confirm button; `onClosed` once it is gone. */
export function showNoticeDialog(notice: NoticeBean, onClosed: () => void): void {
  const zIndex = nextDialogZIndex()
  const dialog = mountDialog(
    NoticeDialogView,
    () => ({
      title: notice.title,
      content: notice.content,
      confirm: I18nString('common_confirm'),
      zIndex,
      onConfirm: () => dialog.unmount(),
    }),
    onClosed,
  )
}
