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

/** One input of the amount field: the text it left, its kind, what it inserted, where the caret is. */
export interface AmountInput {
  raw: string
  inputType: string
  data: string | null
  atEnd: boolean
}

/**
 * The amount field as the user types it: each input is filtered. What is typed at the end right
 * after a "." belongs to the fraction that is cut, so typing 12.5 leaves 12 (not 125). While that
 * fraction is being typed the field shows the "." after the whole amount, so the user sees where
 * the digits go; deleting the "." or typing over the text ends it, and so does leaving the field.
 */
export class AmountTyping {
  /** The whole amount: what a withdrawal sends. */
  amount = ''
  /** Digits after a "." are being dropped. */
  inFraction = false

  /** What the field shows. */
  get shown(): string {
    return this.inFraction ? this.amount + '.' : this.amount
  }

  input({ raw, inputType, data, atEnd }: AmountInput): string {
    const appended = inputType.startsWith('insert') && atEnd && data !== null && raw === this.shown + data
    if (!(this.inFraction && appended)) {
      this.amount = filterWithdrawAmount(raw)
      this.inFraction = raw.includes('.') && this.amount !== ''
    }
    return this.shown
  }

  /** The field lost the focus: the "." of a cut fraction goes. */
  settle(): string {
    this.inFraction = false
    return this.shown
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
