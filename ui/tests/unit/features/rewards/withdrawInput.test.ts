import { describe, expect, it } from 'vitest'
import {
  AmountTyping,
  filterWithdrawAmount,
  withdrawRefusal,
  withdrawTip,
} from '@/features/rewards/wallet/withdrawInput'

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

describe('the amount typed key by key', () => {
  /** Each step: the field's text after the input, the input's kind, whether the caret is at the end. */
  const typed = (steps: [string, string, boolean?][]) => {
    const typing = new AmountTyping()
    let kept = ''
    for (const [raw, kind, atEnd = true] of steps) kept = typing.input(raw, kind, atEnd)
    return kept
  }

  it.each<{ name: string; steps: [string, string, boolean?][]; kept: string }>([
    {
      name: '12.5 keeps 12',
      steps: [
        ['1', 'insertText'],
        ['12', 'insertText'],
        ['12.', 'insertText'],
        ['125', 'insertText'],
      ],
      kept: '12',
    },
    {
      name: '-5 keeps 5',
      steps: [
        ['-', 'insertText'],
        ['5', 'insertText'],
      ],
      kept: '5',
    },
    {
      name: 'a deletion after the cut starts over',
      steps: [
        ['12.', 'insertText'],
        ['129', 'insertText'],
        ['1', 'deleteContentBackward'],
        ['13', 'insertText'],
      ],
      kept: '13',
    },
    {
      name: 'a digit put before the cut fraction counts',
      steps: [
        ['12.', 'insertText'],
        ['312', 'insertText', false],
      ],
      kept: '312',
    },
    { name: 'a pasted 12.5 keeps 12', steps: [['12.5', 'insertFromPaste']], kept: '12' },
  ])('$name', ({ steps, kept }) => expect(typed(steps)).toBe(kept))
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
