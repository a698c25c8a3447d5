import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import type { InviteActivity } from '../beans'
import InviteRuleDialog from './InviteRuleDialog.vue'

/** The activity's rules over the page; `close` takes them away (once; a second call does nothing). */
export function showInviteRuleDialog(descLine: string, activity: InviteActivity): { close(): void } {
  const zIndex = nextDialogZIndex()
  let open = true
  const close = () => {
    if (!open) return
    open = false
    dialog.unmount()
  }
  const dialog = mountDialog(InviteRuleDialog, () => ({ zIndex, descLine, activity, onClose: close }))
  return { close }
}
