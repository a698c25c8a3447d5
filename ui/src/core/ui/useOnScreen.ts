import { onBeforeUnmount, onMounted, watch, type Ref } from 'vue'

/**
 * Tells `changed` whether the element is on screen: in view (not on another tab, not scrolled
 * away) on a visible page (not in a hidden, minimised or covered window). It is told false when
 * the element goes; a motion that follows it draws nothing that nobody sees. The element may come
 * and go with the component's own state.
 */
export function useOnScreen(target: Ref<Element | undefined>, changed: (onScreen: boolean) => void): void {
  let inView = false
  let observer: IntersectionObserver | undefined
  let told = false

  const follow = () => {
    const onScreen = inView && document.visibilityState === 'visible'
    if (onScreen === told) return
    told = onScreen
    changed(onScreen)
  }
  const observe = (element: Element | undefined) => {
    observer?.disconnect()
    observer = undefined
    inView = false
    if (element) {
      observer = new IntersectionObserver((entries) => {
        inView = entries.some((entry) => entry.isIntersecting)
        follow()
      })
      observer.observe(element)
    }
    follow()
  }

  onMounted(() => document.addEventListener('visibilitychange', follow))
  // After each render: the element as drawn, from the first on.
  const stopWatching = watch(target, observe, { flush: 'post' })
  onBeforeUnmount(() => {
    stopWatching()
    document.removeEventListener('visibilitychange', follow)
    observe(undefined)
  })
}
