import { reactive } from 'vue'
import { MotionClock, motionClock } from '@/core/ui/motionClock'
import { markKeepingLatest } from '@/lib/boundedMark'
import { Emitter } from '@/lib/Emitter'
import type { NoticeBean } from '@/records/hall'
import type { NoticePlayerLike } from './NoticeManager'

/** How long a line takes to slide in or out, and how long it stays once in. */
export const NOTICE_SLIDE_MS = 300
export const NOTICE_STAY_MS = 5000
/**
 * A slide moves at an even pace in this many steps, on the page's motion clock: each frame drawn
 * costs the whole window in a software-composited window, and a line of text reads as well moving
 * in three steps as in eighteen.
 */
export const NOTICE_SLIDE_FRAMES = 3

export interface NoticeLine {
  id: number
  notice: NoticeBean
  /** Entering slides up from below, leaving slides up out of view. */
  phase: 'entering' | 'shown' | 'leaving'
}

/**
 * The notice strip's player: one title at a time, each sliding in from below while the one
 * before slides out above. The strip's component draws `state` (`slid`: how far the lines on the
 * move have come, 0 to 1); the player keeps the time.
 */
export class NoticePlayer
  extends Emitter<{ visibilityChanged: boolean; clickNotice: NoticeBean }>
  implements NoticePlayerLike
{
  readonly state = reactive({ visible: false, lines: [] as NoticeLine[], slid: 0 })
  private busy = false
  private disposed = false
  private playing: NoticeBean | undefined
  private nextLineId = 1
  private cancel: (() => void) | undefined
  private readonly clock = motionClock

  canPlay(): boolean {
    return !this.busy && !this.disposed
  }

  getPlayingNotice(): NoticeBean | undefined {
    return this.playing
  }

  playNotice(notice: NoticeBean, done: () => void): void {
    this.busy = true
    this.playing = notice
    if (!this.state.visible) {
      this.state.visible = true
      this.emit('visibilityChanged', true)
    }
    const stepMs = NOTICE_SLIDE_MS / NOTICE_SLIDE_FRAMES
    const start = MotionClock.tickAtOrAfter(this.clock.now())
    this.cancel = this.clock.steps(start, stepMs, NOTICE_SLIDE_FRAMES, (index, tick) => {
      // The new line joins with the first step: before it, it would stand out of view.
      if (index === 1) this.enter(notice)
      this.state.slid = index / NOTICE_SLIDE_FRAMES
      if (index < NOTICE_SLIDE_FRAMES) return
      this.arrive(tick)
      this.cancel = this.clock.at(tick + NOTICE_STAY_MS, () => {
        this.cancel = undefined
        this.busy = false
        done()
      })
    })
  }

  /** A tap on the strip asks for the notice on show. */
  click(): void {
    if (this.playing) this.emit('clickNotice', this.playing)
  }

  /** Stops every motion and timer and clears the lines; the player plays nothing more. */
  dispose(): void {
    this.cancel?.()
    this.cancel = undefined
    this.state.lines.splice(0)
    this.playing = undefined
    this.disposed = true
  }

  private enter(notice: NoticeBean): void {
    for (const line of this.state.lines) line.phase = 'leaving'
    this.state.lines.push({ id: this.nextLineId++, notice, phase: 'entering' })
  }

  private arrive(tick: number): void {
    const arrived = this.state.lines.filter((line) => line.phase !== 'leaving')
    this.state.lines.splice(0, this.state.lines.length, ...arrived)
    for (const line of arrived) line.phase = 'shown'
    this.state.slid = 0
    // When each title came to rest, on the page's clock (the page tests read it).
    markKeepingLatest('notice-shown', { startTime: tick, detail: this.playing?.title })
  }
}
