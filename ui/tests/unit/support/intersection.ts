import { vi } from 'vitest'

/**
 * Stands in for the engine's IntersectionObserver; `show(visible)` reports the observed element
 * coming into view or leaving it, as the engine does when the page scrolls or a tab changes.
 */
export function fakeIntersection() {
  let report: ((entries: Array<{ isIntersecting: boolean }>) => void) | undefined
  vi.stubGlobal(
    'IntersectionObserver',
    class {
      constructor(callback: typeof report) {
        report = callback
      }
      observe() {}
      disconnect() {}
    },
  )
  return { show: (visible: boolean) => report!([{ isIntersecting: visible }]) }
}
