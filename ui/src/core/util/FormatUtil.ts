import { I18nString, type I18nKey } from '@/i18n'
import { StringUtil } from '@/lib/StringUtil'

const units: [number, I18nKey][] = [
  [1024 ** 5, 'bytes_pb'],
  [1024 ** 4, 'bytes_tb'],
  [1024 ** 3, 'bytes_gb'],
  [1024 ** 2, 'bytes_mb'],
  [1024, 'bytes_kb'],
]

/** Formatting helpers for what the views show. */
export const FormatUtil = {
  formatBytes(n: number): string {
    for (const [unit, key] of units) {
      if (n >= unit) return I18nString(key, { value: StringUtil.formatString(n / unit, 2) })
    }
    return I18nString('bytes_b', { value: StringUtil.formatString(n, 2) })
  },

  /** Money with its sign: "common_money" and the amount. */
  formatMoneyText(n: number): string {
    return I18nString('common_money') + FormatUtil.formatMoney(n)
  },

  /** Money cut (not rounded) at two places, without trailing zeros: 9.999 shows as 9.99. */
  formatMoney(n: number): string {
    return StringUtil.formatString(n, 2)
  },
}
