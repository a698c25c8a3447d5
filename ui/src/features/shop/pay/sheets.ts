import { reactive, type Component } from 'vue'
import { mountDialog, nextDialogZIndex } from '@/core/dialog/mountDialog'
import type { PayMethodBean } from '../beans'
import PayMethodSheetView from '../views/PayMethodSheetView.vue'
import PaySheetView from '../views/PaySheetView.vue'
import type { PaySheet } from './PaySheet'
import type { SheetHandle } from './ShopPayManager'

/** A sheet at the bottom of the page; it slides away on `close` (or a tap outside) and is then removed. */
function mountSheet(component: Component, props: Record<string, unknown>, onGone?: () => void): SheetHandle {
  const state = reactive({ open: true })
  const zIndex = nextDialogZIndex()
  const close = () => (state.open = false)
  const mounted = mountDialog(component, () => ({ ...props, open: state.open, zIndex, onClose: close, onClosed }))
  function onClosed(): void {
    mounted.unmount()
    onGone?.()
  }
  return { close }
}

export const openPaySheet = (sheet: PaySheet): SheetHandle => mountSheet(PaySheetView, { sheet }, () => sheet.dispose())

export const openMethodSheet = (
  methods: PayMethodBean[],
  amount: number,
  choose: (method: PayMethodBean) => void,
): SheetHandle => mountSheet(PayMethodSheetView, { methods, amount, onChoose: choose })
