import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, nextTick, ref } from 'vue'
import { useSteppedMotion } from '@/core/ui/useSteppedMotion'
import { fakeIntersection } from '../../support/intersection'

describe('a stepped motion', () => {
  let view: ReturnType<typeof fakeIntersection>
  let hidden = false

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] })
    view = fakeIntersection()
    hidden = false
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => (hidden ? 'hidden' : 'visible'))
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })

  /**
   * A loop of 1 s drawn every 200 ms: it moves in its first half (a pose a step) and rests in the
   * second; the transforms it was given, in order.
   */
  function mounted() {
    const element = ref<HTMLElement>()
    const host = document.createElement('div')
    const drawn: string[] = []
    const app = createApp(
      defineComponent({
        setup() {
          useSteppedMotion(element, {
            periodMs: 1000,
            stepMs: 200,
            pose: (phase) => (phase > 0 && phase <= 0.4 ? `translateX(${Math.round(phase * 10)}px)` : 'none'),
          })
          return () => h('div', { ref: element })
        },
      }),
    )
    app.mount(host)
    // The element as the motion sees it: what it is given to show, in order.
    element.value = {
      style: {
        set transform(value: string) {
          drawn.push(value)
        },
      },
    } as unknown as HTMLElement
    return { drawn, unmount: () => app.unmount() }
  }
  const setHidden = (value: boolean) => {
    hidden = value
    document.dispatchEvent(new Event('visibilitychange'))
  }

  it('draws each change of pose while on screen, nothing while it rests, and never after the end', async () => {
    const motion = mounted()
    await nextTick()
    vi.advanceTimersByTime(1000)
    expect(motion.drawn).toEqual([])
    view.show(true)
    vi.advanceTimersByTime(1000)
    expect(motion.drawn).toEqual(['translateX(2px)', 'translateX(4px)', 'none'])
    setHidden(true)
    vi.advanceTimersByTime(1000)
    setHidden(false)
    vi.advanceTimersByTime(200)
    expect(motion.drawn).toEqual(['translateX(2px)', 'translateX(4px)', 'none', 'translateX(2px)'])
    view.show(false)
    vi.advanceTimersByTime(1000)
    expect(motion.drawn).toHaveLength(4)
    view.show(true)
    motion.unmount()
    vi.advanceTimersByTime(1000)
    expect(motion.drawn).toHaveLength(4)
  })
})
