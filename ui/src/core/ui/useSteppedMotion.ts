import { onBeforeUnmount, onMounted, type Ref } from 'vue'

export interface SteppedMotion {
  /** One loop of the motion, ms. */
  periodMs: number
  /** Poses drawn a second. */
  framesPerSecond: number
  /** The element's transform at a point of the loop, 0 to 1. */
  pose(phase: number): string
}

/**
 * A looping motion of an element, drawn a few poses a second from a timer. Where the window is
 * composited in software, each frame costs a whole window's worth of drawing and copying, however
 * small the part that moves: a swaying icon needs a few poses a second, not sixty. The timer runs
 * only while the element is in view and the page is visible (not on another tab, scrolled away,
 * or in a hidden, minimised or covered window).
 */
export function useSteppedMotion(target: Ref<HTMLElement | SVGElement | undefined>, motion: SteppedMotion): void {
  let inView = false
  let timer: ReturnType<typeof setTimeout> | undefined
  let observer: IntersectionObserver | undefined
  const started = performance.now()
  let drawn: string | undefined

  // A pose like the one on screen (the motion at rest) draws nothing.
  const draw = () => {
    const element = target.value
    if (!element) return
    const pose = motion.pose(((performance.now() - started) % motion.periodMs) / motion.periodMs)
    if (pose === drawn) return
    element.style.transform = pose
    drawn = pose
  }
  const tick = () => {
    draw()
    timer = setTimeout(tick, 1000 / motion.framesPerSecond)
  }
  const follow = () => {
    const running = timer !== undefined
    const wanted = inView && document.visibilityState === 'visible'
    if (wanted && !running) tick()
    if (!wanted && running) {
      clearTimeout(timer)
      timer = undefined
    }
  }

  onMounted(() => {
    document.addEventListener('visibilitychange', follow)
    if (!target.value) return
    observer = new IntersectionObserver((entries) => {
      inView = entries.some((entry) => entry.isIntersecting)
      follow()
    })
    observer.observe(target.value)
  })
  onBeforeUnmount(() => {
    document.removeEventListener('visibilitychange', follow)
    observer?.disconnect()
    inView = false
    follow()
  })
}
