import { describe, expect, it } from 'vitest'
import { filterWithdrawAmount, withdrawRefusal, withdrawTip } from '@/features/rewards/wallet/withdrawInput'

describe('the withdrawal amount field', () => {
  it.each([
    ['12.5', '12'],
    ['-5', '5'],
    ['1a2b', '12'],
    ['.5', ''],
    ['--5', '-5'],
    ['1 000', '1000'],
    ['', ''],
  ])('%j is kept as %j', (typed, kept) => expect(filterWithdrawAmount(typed)).toBe(kept))
})

describe('what stops a withdrawal', () => {
  it.each([
    { amount: '', address: 'T1', minimum: 100, refusal: { key: 'withdraw_amount_prompt' } },
    { amount: '0', address: 'T1', minimum: undefined, refusal: { key: 'withdraw_amount_invalid' } },
    { amount: '-5', address: 'T1', minimum: undefined, refusal: { key: 'withdraw_amount_invalid' } },
    { amount: '99', address: 'T1', minimum: 100, refusal: { key: 'withdraw_amount_less', params: { amount: '100' } } },
    {
      amount: '9',
      address: 'T1',
      minimum: 9.999,
      refusal: { key: 'withdraw_amount_less', params: { amount: '9.99' } },
    },
    { amount: '100', address: '', minimum: 100, refusal: { key: 'withdraw_usdt_address_prompt' } },
    { amount: '100', address: 'T1', minimum: 100, refusal: undefined },
    { amount: '5', address: 'T1', minimum: undefined, refusal: undefined },
  ])('$amount to "$address" with minimum $minimum', ({ amount, address, minimum, refusal }) =>
    expect(withdrawRefusal(amount, address, minimum)).toEqual(refusal),
  )

  it.each([
    [10.456, { key: 'withdraw_tips', params: { amount: '10.45' } }],
    [0, { key: 'withdraw_tips2' }],
    [undefined, { key: 'withdraw_tips2' }],
  ])('the tip for minimum %s', (minimum, tip) => expect(withdrawTip(minimum)).toEqual(tip))
})
