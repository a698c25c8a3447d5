// The banner carousel's track: the banners side by side, with a copy of the last before the
// first and of the first after the last when there are several, so that a turn past either end
// slides on to its neighbour and then stands on the real banner (the same picture) again.

/** The slides in the track, as indexes into the banners. */
export function trackSlides(count: number): number[] {
  const banners = Array.from({ length: count }, (_, at) => at)
  return count > 1 ? [count - 1, ...banners, 0] : banners
}

/**
 * The track's transform for a position counted in banners (fractional while it moves); the track
 * is as wide as one banner, the others stand beside it.
 */
export function trackTransform(position: number, count: number): string {
  const offset = count > 1 ? position + 1 : position
  return offset === 0 ? 'none' : `translateX(${(-offset * 100).toFixed(3)}%)`
}

/**
 * The positions a move from `from` to `to` stands at, one a step, ending on `to`'s own banner:
 * a move past either end ends on the banner it showed a copy of.
 */
export function turnSteps(from: number, to: number, steps: number, count: number): number[] {
  const positions = Array.from({ length: steps }, (_, step) => from + ((to - from) * (step + 1)) / steps)
  positions[steps - 1] = ((Math.round(to) % count) + count) % count
  return positions
}
