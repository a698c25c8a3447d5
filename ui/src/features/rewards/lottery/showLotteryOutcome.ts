import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import LotteryCompletedDialog from './LotteryCompletedDialog.vue'
import type { LotteryOutcome } from './lotteryDraw'
import LotteryNotDuringDialog from './LotteryNotDuringDialog.vue'
import LotterySuccessDialog from './LotterySuccessDialog.vue'

const dialogs = {
  success: LotterySuccessDialog,
  notDuring: LotteryNotDuringDialog,
  completed: LotteryCompletedDialog,
}

/** The dialog of a draw's outcome, with the lottery's rules. */
export function showLotteryOutcome(outcome: LotteryOutcome, rules: string): void {
  const zIndex = nextDialogZIndex()
  const prize = outcome.kind === 'success' ? { prize: outcome.prize } : {}
  const dialog = mountDialog(dialogs[outcome.kind], () => ({
    zIndex,
    rules,
    ...prize,
    onClose: () => dialog.unmount(),
  }))
}
