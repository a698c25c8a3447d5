import { onBeforeUnmount } from 'vue'

interface Source<Events extends Record<string, unknown>> {
  on<K extends keyof Events>(event: K, listener: (payload: Events[K]) => void): void
  off<K extends keyof Events>(event: K, listener: (payload: Events[K]) => void): void
}

/** Listeners a page holds while it exists: `follow` adds one, the page's end removes them all. */
export function useEvents() {
  const offs: (() => void)[] = []
  onBeforeUnmount(() => {
    for (const off of offs.splice(0)) off()
  })
  return function follow<Events extends Record<string, unknown>, K extends keyof Events>(
    source: Source<Events>,
    event: K,
    listener: (payload: Events[K]) => void,
  ): void {
    source.on(event, listener)
    offs.push(() => source.off(event, listener))
  }
}
