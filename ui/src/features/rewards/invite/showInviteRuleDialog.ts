import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import type { InviteActivity } from '../beans'
import InviteRuleDialog from './InviteRuleDialog.vue'

export function showInviteRuleDialog(descLine: string, activity: InviteActivity): void {
  const zIndex = nextDialogZIndex()
  const dialog = mountDialog(InviteRuleDialog, () => ({ zIndex, descLine, activity, onClose: () => dialog.unmount() }))
}
