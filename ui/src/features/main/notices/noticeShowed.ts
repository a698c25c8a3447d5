import { TimeUtil } from '@/lib/TimeUtil'
import { NoticeBean } from '@/records/hall'
import type { NoticeShowedBean } from '@/state/beans'

export interface NoticeShowedStore {
  getLastNoticeShowed(): NoticeShowedBean | undefined
  setLastNoticeShowed(showed: NoticeShowedBean | undefined): void
}

/**
 * The last notice popped up, with the service's time of that moment: a notice pops up at most
 * once per UTC day of the service's clock.
 */
export class NoticeShowedRecord {
  constructor(
    private readonly store: NoticeShowedStore,
    private readonly serverTime: () => number,
  ) {}

  getLastNoticeShowed(): NoticeShowedBean | undefined {
    return this.store.getLastNoticeShowed()
  }

  setLastNoticeShowed(notice: NoticeBean): void {
    this.store.setLastNoticeShowed({ notice, time: this.serverTime() })
  }

  isNoticeShowedToday(): boolean {
    const last = this.getLastNoticeShowed()
    return last !== undefined && TimeUtil.isSameDay(last.time, this.serverTime())
  }

  /** Whether `notice` is due: a new notice, or the same one not yet shown today. */
  isDue(notice: NoticeBean): boolean {
    const last = this.getLastNoticeShowed()
    return !last || !NoticeBean.equals(last.notice, notice) || !this.isNoticeShowedToday()
  }
}
