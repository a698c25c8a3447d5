import { reactive } from 'vue'
import { Emitter } from '@/lib/Emitter'
import type { NoticeBean } from '@/records/hall'
import type { NoticePlayerLike } from './NoticeManager'

/** How long a line takes to slide in or out, and how long it stays once in. */
export const NOTICE_SLIDE_MS = 300
export const NOTICE_STAY_MS = 5000
/**
 * A slide moves at an even pace in this many steps: each frame drawn costs the whole window in a
 * software-composited window, and a line of text reads as well moving in four steps as in eighteen.
 */
export const NOTICE_SLIDE_FRAMES = 4

export interface NoticeLine {
  id: number
  notice: NoticeBean
  /** Entering slides up from below, leaving slides up out of view. */
  phase: 'entering' | 'shown' | 'leaving'
}

/**
 * The notice strip's player: one title at a time, each sliding in from below while the one
 * before slides out above. The strip's component draws `state`; the player keeps the time.
 */
export class NoticePlayer
  extends Emitter<{ visibilityChanged: boolean; clickNotice: NoticeBean }>
  implements NoticePlayerLike
{
  readonly state = reactive({ visible: false, lines: [] as NoticeLine[] })
  private busy = false
  private playing: NoticeBean | undefined
  private nextLineId = 1
  private readonly timers = new Set<ReturnType<typeof setTimeout>>()

  canPlay(): boolean {
    return !this.busy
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
    for (const line of this.state.lines) {
      if (line.phase === 'leaving') continue
      line.phase = 'leaving'
      const leaving = line.id
      this.after(NOTICE_SLIDE_MS, () => this.removeLine(leaving))
    }
    const line: NoticeLine = { id: this.nextLineId++, notice, phase: 'entering' }
    this.state.lines.push(line)
    const entered = line.id
    this.after(NOTICE_SLIDE_MS, () => {
      const arrived = this.state.lines.find((l) => l.id === entered)
      if (arrived) arrived.phase = 'shown'
      // When each title came to rest, on the page's clock (the page tests read it).
      performance.mark('notice-shown', { detail: notice.title })
      this.after(NOTICE_STAY_MS, () => {
        this.busy = false
        done()
      })
    })
  }

  /** A tap on the strip asks for the notice on show. */
  click(): void {
    if (this.playing) this.emit('clickNotice', this.playing)
  }

  /** Stops every animation and timer and clears the lines; the player plays nothing more. */
  dispose(): void {
    for (const timer of this.timers) clearTimeout(timer)
    this.timers.clear()
    this.state.lines.splice(0)
    this.playing = undefined
    this.busy = true
  }

  private removeLine(id: number): void {
    const at = this.state.lines.findIndex((line) => line.id === id)
    if (at >= 0) this.state.lines.splice(at, 1)
  }

  private after(ms: number, action: () => void): void {
    const timer = setTimeout(() => {
      this.timers.delete(timer)
      action()
    }, ms)
    this.timers.add(timer)
  }
}
