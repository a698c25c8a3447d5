// The withdrawal form's rules: what the amount field keeps of a typed text, and what stops a
// withdrawal before it is confirmed.
import type { I18nKey } from '@/i18n'
import { StringUtil } from '@/lib/StringUtil'

/** Whole amounts only: the text is cut at its first ".", loses its first "-" and any non-digit but "-". */
export function filterWithdrawAmount(text: string): string {
  const dot = text.indexOf('.')
  const whole = dot >= 0 ? text.slice(0, dot) : text
  return whole.replace('-', '').replace(/[^\d-]/g, '')
}

/**
 * The amount field as the user types it: each input is filtered, and what is typed at the end
 * after a "." belongs to the fraction that was cut, so typing 12.5 leaves 12 (not 125).
 */
export class AmountTyping {
  private kept = ''
  private inFraction = false

  /** The text the field keeps after an input of `inputType` that left `raw` in it. */
  input(raw: string, inputType: string, atEnd: boolean): string {
    const appended = inputType.startsWith('insert') && atEnd && raw.startsWith(this.kept)
    if (!(this.inFraction && appended)) {
      this.inFraction = raw.includes('.')
      this.kept = filterWithdrawAmount(raw)
    }
    return this.kept
  }
}

/** The minimum as the texts show it: cut to two decimals. */
export const minimumText = (minimum: number) => StringUtil.formatString(minimum, 2)

export type WithdrawRefusal = { key: I18nKey; params?: Record<string, string> }

/** Why the form cannot be sent yet, or nothing when it can; the minimum applies when known. */
export function withdrawRefusal(
  amountText: string,
  address: string,
  minimum: number | undefined,
): WithdrawRefusal | undefined {
  if (amountText === '') return { key: 'withdraw_amount_prompt' }
  const amount = Number(amountText)
  if (!Number.isFinite(amount) || !(amount > 0)) return { key: 'withdraw_amount_invalid' }
  if (minimum !== undefined && amount < minimum) {
    return { key: 'withdraw_amount_less', params: { amount: minimumText(minimum) } }
  }
  if (address === '') return { key: 'withdraw_usdt_address_prompt' }
  return undefined
}

/** The tip above the form: the minimum when there is one. */
export function withdrawTip(minimum: number | undefined): WithdrawRefusal {
  return minimum !== undefined && minimum > 0
    ? { key: 'withdraw_tips', params: { amount: minimumText(minimum) } }
    : { key: 'withdraw_tips2' }
}
