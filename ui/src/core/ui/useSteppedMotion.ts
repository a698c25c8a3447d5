import type { Ref } from 'vue'
import { MotionClock, motionClock } from './motionClock'
import { useOnScreen } from './useOnScreen'

export interface SteppedMotion {
  /** One loop of the motion, ms. */
  periodMs: number
  /** Time from one pose to the next, ms: a multiple of the motion clock's tick. */
  stepMs: number
  /** The element's transform at a point of the loop, 0 to 1; "none" is the element at rest. */
  pose(phase: number): string
}

/**
 * A looping motion of an element, drawn pose by pose on the page's motion clock. Where the window
 * is composited in software, each frame costs a whole window's worth of drawing and copying,
 * however small the part that moves: a swaying icon needs a few poses a second, not sixty, and a
 * motion at rest needs none (the clock sleeps until its next change). It runs only while the
 * element is on screen.
 */
export function useSteppedMotion(target: Ref<HTMLElement | SVGElement | undefined>, motion: SteppedMotion): void {
  const clock = motionClock
  const started = MotionClock.tickAtOrAfter(clock.now())
  let drawn = 'none'
  let cancel: (() => void) | undefined

  const poseAt = (time: number) => {
    const into = (((time - started) % motion.periodMs) + motion.periodMs) % motion.periodMs
    return motion.pose(into / motion.periodMs)
  }
  // The next step whose pose differs from the one on screen, within one loop.
  const nextChange = (after: number): { time: number; pose: string } | undefined => {
    const first = started + (Math.floor((after - started) / motion.stepMs) + 1) * motion.stepMs
    for (let time = first; time <= first + motion.periodMs; time += motion.stepMs) {
      const pose = poseAt(time)
      if (pose !== drawn) return { time, pose }
    }
    return undefined
  }
  const schedule = (after: number) => {
    const next = nextChange(after)
    cancel = next
      ? clock.at(next.time, (tick) => {
          const element = target.value
          if (element) {
            element.style.transform = next.pose
            drawn = next.pose
          }
          schedule(tick)
        })
      : undefined
  }

  useOnScreen(target, (onScreen) => {
    cancel?.()
    cancel = undefined
    if (onScreen) schedule(clock.now())
  })
}
