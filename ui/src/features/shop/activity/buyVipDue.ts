import { TimeUtil } from '@/lib/TimeUtil'

export interface BuyVipDueInput {
  /** The account's expiry (ms, server clock); -1 is lifelong. */
  expireTime: number
  /** Whether the plan's time is still valid. */
  timeValid: boolean
  /** The API configuration's `pop_vip_activity_day`. */
  popDays: number
  /** When the dialog was last shown (server time, ms; 0 for never). */
  lastShown: number
  now: number
}

/**
 * Whether the buy-VIP dialog is due: the plan's time is over or ends within `popDays` whole UTC
 * days, and the dialog has not been shown on this UTC day. Lifelong accounts never get it.
 */
export function isBuyVipDue({ expireTime, timeValid, popDays, lastShown, now }: BuyVipDueInput): boolean {
  if (expireTime === -1) return false
  const soon = !timeValid || TimeUtil.getDeltaDayAtZero(now, expireTime) <= popDays
  return soon && !(lastShown > 0 && TimeUtil.isSameDay(lastShown, now))
}
