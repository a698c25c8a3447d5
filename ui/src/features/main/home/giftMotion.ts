// The lottery gift's motion: a hop up and tilted left, back down, a hop up and tilted right, back
// down, eased in and out between these poses; then it rests as long as it moved, and the loop
// starts again. Each hop rises in two poses and drops in one: six frames a loop, each of which
// costs a whole window where the window is composited in software.

/** One loop at natural speed, the rest included, ms. */
export const GIFT_MOTION_MS = 2400
/** Time between two poses drawn at half speed, ms: a sixth of the moving part of the loop. */
export const GIFT_STEP_MS = 400
/** The share of the loop in which the gift moves. */
const MOVING_SHARE = 0.5

const KEYS: ReadonlyArray<{ at: number; lift: number; tilt: number }> = [
  { at: 0, lift: 0, tilt: 0 },
  { at: 1 / 3, lift: -4, tilt: -8 },
  { at: 1 / 2, lift: 0, tilt: 0 },
  { at: 5 / 6, lift: -4, tilt: 8 },
  { at: 1, lift: 0, tilt: 0 },
]

const easeInOut = (u: number) => u * u * (3 - 2 * u)

/** The gift's transform at a point of its loop (0 to 1); the lift is in the picture's units of 64. */
export function giftPose(phase: number): string {
  const moving = Math.min(phase / MOVING_SHARE, 1)
  const next = KEYS.findIndex((key) => key.at > moving)
  const to = KEYS[next === -1 ? KEYS.length - 1 : next]!
  const from = KEYS[next === -1 ? KEYS.length - 1 : next - 1]!
  const u = to.at === from.at ? 0 : easeInOut((moving - from.at) / (to.at - from.at))
  const lift = from.lift + (to.lift - from.lift) * u
  const tilt = from.tilt + (to.tilt - from.tilt) * u
  return lift === 0 && tilt === 0
    ? 'none'
    : `translateY(${((lift / 64) * 100).toFixed(2)}%) rotate(${tilt.toFixed(2)}deg)`
}
