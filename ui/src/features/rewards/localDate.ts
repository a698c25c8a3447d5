import { formatLocalDateTime } from '@/lib/DateFormat'

/** An instant's local calendar day, "YYYY-MM-DD". */
export const localDate = (ms: number) => formatLocalDateTime(ms).slice(0, 10)
