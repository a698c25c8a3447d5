import { onBeforeUnmount } from 'vue'

/**
 * Listeners a page holds while it exists: `hold` takes what an emitter's `listen` returns, and
 * the page's end removes them all.
 */
export function usePageListeners(): (unlisten: () => void) => void {
  const held: (() => void)[] = []
  onBeforeUnmount(() => {
    for (const unlisten of held.splice(0)) unlisten()
  })
  return (unlisten) => void held.push(unlisten)
}
