import type { Task } from '@/core/task/TaskManager'
import type { NoticeBean } from '@/records/hall'
import { instanceSlot } from '@/state/singleton'
import type { NoticeSource } from './NoticeManager'
import type { NoticeShowedRecord } from './noticeShowed'

/** The route names of the navigations the pop-up follows. */
export interface RouteWatch {
  onAfterRoute(listener: (event: { to: { name?: unknown }; from: { name?: unknown } }) => void): void
}

export interface NoticeDialogDeps {
  notices: NoticeSource
  showed: Pick<NoticeShowedRecord, 'isDue' | 'setLastNoticeShowed'>
  routes: RouteWatch
  /** The queue of dialogs that must not overlap. */
  queue: { require(task: Task): number }
  /** Shows the notice's dialog; `onClosed` runs once it is gone. */
  showDialog(notice: NoticeBean, onClosed: () => void): void
}

const MAIN_VIEW = 'MainView'

const slot = instanceSlot<NoticeDialogManager>('NoticeDialogManager')

/** Pops the first notice up, at most once a day, while the main screen is the page on show. */
export class NoticeDialogManager {
  static readonly create = (deps: NoticeDialogDeps) => slot.set(new NoticeDialogManager(deps))

  static readonly getInstance = slot.get

  static readonly reset = slot.reset

  private started = false
  private dialogOpen = false
  private readonly onNoticesChanged = () => this.check()

  private constructor(private readonly deps: NoticeDialogDeps) {
    deps.routes.onAfterRoute(({ to }) => {
      if (to.name === MAIN_VIEW) this.start()
      else this.stop()
    })
  }

  private start(): void {
    if (this.started) return
    this.started = true
    this.deps.notices.on('NoticesChanged', this.onNoticesChanged)
    this.check()
  }

  private stop(): void {
    if (!this.started) return
    this.started = false
    this.deps.notices.off('NoticesChanged', this.onNoticesChanged)
  }

  private check(): void {
    const first = this.deps.notices.getNotices()?.notices[0]
    if (!first?.popup || !this.deps.showed.isDue(first)) return
    this.deps.queue.require((complete) => {
      if (this.dialogOpen) return complete()
      this.dialogOpen = true
      this.deps.showDialog(first, () => {
        this.dialogOpen = false
        complete()
      })
    })
    this.deps.showed.setLastNoticeShowed(first)
  }
}
