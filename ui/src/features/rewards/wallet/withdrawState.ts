import type { I18nKey } from '@/i18n'
import { WithdrawState } from '@/records/enums'

const stateTexts: Record<number, I18nKey> = {
  [WithdrawState.WITHDRAWING]: 'withdraw_order_state_withdrawing',
  [WithdrawState.WITHDRAW_SUCCESS]: 'withdraw_order_state_success',
  [WithdrawState.WITHDRAW_CANCELED]: 'withdraw_order_state_canceled',
}

/** The text of a withdrawal's state; an unknown state is logged and shows nothing. */
export function withdrawStateText(state: number, logger: { w(text: string): void }): I18nKey | undefined {
  const key = stateTexts[state]
  if (!key) logger.w('Wrong withdraw order state: ' + state)
  return key
}
