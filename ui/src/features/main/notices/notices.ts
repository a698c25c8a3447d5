import type { NoticeBean } from '@/records/hall'

export type { NoticeBean } from '@/records/hall'

/** The service's notices reply. */
export interface Notices {
  notices: NoticeBean[]
}
