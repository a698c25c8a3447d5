import { CentralHub } from '@/core/hub/CentralHub'
import { I18nString } from '@/i18n'

/** Puts the text on the clipboard and says so. */
export async function copyText(text: string, done: string = I18nString('common_copied')): Promise<void> {
  try {
    await CentralHub.clipboardService.writeText(text)
    CentralHub.toastService.toastInfo(done)
  } catch (error) {
    CentralHub.toastService.toastError(error)
  }
}
