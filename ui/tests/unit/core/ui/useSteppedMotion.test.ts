import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, ref } from 'vue'
import { useSteppedMotion } from '@/core/ui/useSteppedMotion'

describe('a stepped motion', () => {
  let seen: ((entries: Array<{ isIntersecting: boolean }>) => void) | undefined
  let hidden = false

  beforeEach(() => {
    vi.useFakeTimers()
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(callback: typeof seen) {
          seen = callback
        }
        observe() {}
        disconnect() {}
      },
    )
    hidden = false
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => (hidden ? 'hidden' : 'visible'))
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })

  /** A moving element whose pose counts the frames drawn; one loop of 1 s at 4 poses a second. */
  function mounted() {
    let frames = 0
    const element = ref<HTMLElement>()
    const host = document.createElement('div')
    const app = createApp(
      defineComponent({
        setup() {
          useSteppedMotion(element, { periodMs: 1000, framesPerSecond: 4, pose: () => `translateX(${++frames}px)` })
          return () => h('div', { ref: element })
        },
      }),
    )
    app.mount(host)
    return { frames: () => frames, unmount: () => app.unmount() }
  }
  const setHidden = (value: boolean) => {
    hidden = value
    document.dispatchEvent(new Event('visibilitychange'))
  }

  it('draws its poses only while in view on a visible page, and never after the end', () => {
    const motion = mounted()
    vi.advanceTimersByTime(1000)
    expect(motion.frames()).toBe(0)
    seen!([{ isIntersecting: true }])
    vi.advanceTimersByTime(1000)
    expect(motion.frames()).toBe(5)
    setHidden(true)
    vi.advanceTimersByTime(1000)
    expect(motion.frames()).toBe(5)
    setHidden(false)
    vi.advanceTimersByTime(250)
    expect(motion.frames()).toBe(7)
    seen!([{ isIntersecting: false }])
    vi.advanceTimersByTime(1000)
    expect(motion.frames()).toBe(7)
    seen!([{ isIntersecting: true }])
    motion.unmount()
    vi.advanceTimersByTime(1000)
    expect(motion.frames()).toBe(8)
  })
})
