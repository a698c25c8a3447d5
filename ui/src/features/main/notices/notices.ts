import type { NoticeBean } from '@/api/beans/hall'

export type { NoticeBean } from '@/api/beans/hall'

/** The service's notices reply. */
export interface Notices {
  notices: NoticeBean[]
}
