import { NoticeBean } from '@/records/hall'
import { instanceSlot } from '@/state/singleton'
import type { EventSource } from '../ports'
import type { Notices } from './notices'

/** Something that shows one notice at a time (the home tab's strip). */
export interface NoticePlayerLike {
  /** False while a notice is still on its way in or on show. */
  canPlay(): boolean
  playNotice(notice: NoticeBean, done: () => void): void
  getPlayingNotice(): NoticeBean | undefined
}

export interface NoticeSource extends EventSource<{ NoticesChanged: Notices }> {
  getNotices(): Notices | undefined
}

const slot = instanceSlot<NoticeManager>('NoticeManager')

/** Hands the players the notices in turn: each gets the one after what it shows, round and round. */
export class NoticeManager {
  static readonly getInstance = slot.get

  static readonly create = (source: NoticeSource) => slot.set(new NoticeManager(source))

  static readonly reset = slot.reset

  private notices: NoticeBean[]
  private readonly players: NoticePlayerLike[] = []

  private constructor(source: NoticeSource) {
    this.notices = source.getNotices()?.notices ?? []
    source.on('NoticesChanged', (notices) => this.updateNotices(notices))
  }

  addPlayer(player: NoticePlayerLike): void {
    if (!this.players.includes(player)) this.players.push(player)
    this.checkPlayNotice(player)
  }

  removePlayer(player: NoticePlayerLike): void {
    const at = this.players.indexOf(player)
    if (at >= 0) this.players.splice(at, 1)
  }

  updateNotices(notices: Notices): void {
    this.notices = notices.notices
    for (const player of [...this.players]) this.checkPlayNotice(player)
  }

  checkPlayNotice(player: NoticePlayerLike): void {
    const list = this.notices
    if (list.length === 0 || !player.canPlay()) return
    const playing = player.getPlayingNotice()
    const at = playing ? list.findIndex((notice) => NoticeBean.equals(notice, playing)) : -1
    // A lone notice stays on show; playing it again would only animate it in anew.
    if (list.length === 1 && at === 0) return
    const next = list[(at + 1) % list.length]!
    player.playNotice(next, () => {
      if (this.players.includes(player)) this.checkPlayNotice(player)
    })
  }
}
