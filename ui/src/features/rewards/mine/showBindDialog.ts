import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import TextFieldDialog from '@/core/dialog/TextFieldDialog.vue'
import { CentralHub } from '@/core/hub/CentralHub'
import { underLoading } from '@/core/ui/underLoading'
import { CheckLoginManager, SelfRepository } from '@/features/account'
import { I18nString } from '@/i18n'

/**
 * "Bind invitation code": signed in first; a user already bound is told so. The code is bound
 * under the loading overlay; success closes the dialog, an error keeps it open. Each dialog
 * starts with an empty field.
 */
export function showBindDialog(): void {
  const hub = CentralHub
  CheckLoginManager.getInstance().confirmLogin(() => {
    const self = SelfRepository.getInstance()
    if (self.getSelfInfoFromLocal()?.is_bind_parent) {
      hub.toastService.toastInfo(I18nString('mine_already_bound'))
      return
    }
    const zIndex = nextDialogZIndex()
    const dialog = mountDialog(TextFieldDialog, () => ({
      class: 'bind-dialog',
      title: I18nString('mine_bind'),
      placeholder: I18nString('register_invite_code_prompt'),
      confirmText: I18nString('bind'),
      name: 'invite-code',
      zIndex,
      onClose: () => dialog.unmount(),
      onConfirm: (code: string) =>
        underLoading(self.bindInviteCode(code)).subscribe({
          complete: () => {
            hub.toastService.toastInfo(I18nString('bind_success'))
            dialog.unmount()
          },
          error: (error: unknown) => hub.toastService.toastError(error),
        }),
    }))
  })
}
