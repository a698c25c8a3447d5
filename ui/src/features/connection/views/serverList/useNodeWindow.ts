import { useVirtualizer } from '@tanstack/vue-virtual'
import { computed, onMounted, ref, type Ref } from 'vue'
import type { NodeItem } from './serverListModel'

/** A node row's height and the room under the list (the test button floats there), in vw. */
export const NODE_ROW_VW = 14.9
const ROOM_BELOW_VW = 24
/** Rows drawn past each edge of the view, so a quick scroll meets no blank. */
const OVERSCAN_ROWS = 6

const vw = (value: number) => (window.innerWidth * value) / 100

/**
 * The rows of a long node list that are in view: a big account has thousands of nodes, and
 * drawing every row would hold the page for seconds and keep hundreds of MB.
 *
 * The list is measured from the second frame of its page on, when the page has been laid out
 * once: measured at once, it would force the first layout of the whole new page into the task
 * that builds it, and opening a big list would be one long task.
 */
export function useNodeWindow(scroller: Ref<HTMLElement | undefined>, rows: Ref<readonly NodeItem[]>) {
  const laidOut = ref(false)
  onMounted(() => requestAnimationFrame(() => requestAnimationFrame(() => (laidOut.value = true))))
  return useVirtualizer(
    computed(() => ({
      count: rows.value.length,
      getScrollElement: () => (laidOut.value ? (scroller.value ?? null) : null),
      estimateSize: () => vw(NODE_ROW_VW),
      getItemKey: (index: number) => rows.value[index]?.proxy.name ?? index,
      overscan: OVERSCAN_ROWS,
      paddingEnd: vw(ROOM_BELOW_VW),
    })),
  )
}
