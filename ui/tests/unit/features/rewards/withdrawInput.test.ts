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
  /** Each step: the field's text after the input, the input's kind, what it inserted, whether the caret is at the end. */
  type Step = [raw: string, kind: string, data: string | null, atEnd?: boolean]
  const typed = (steps: Step[]) => {
    const typing = new AmountTyping()
    let shown = ''
    for (const [raw, inputType, data, atEnd = true] of steps) shown = typing.input({ raw, inputType, data, atEnd })
    return { shown, amount: typing.amount, left: typing.settle() }
  }
  const keys = (...texts: string[]): Step[] => texts.map((raw) => [raw, 'insertText', raw.slice(-1)])

  it.each<{ name: string; steps: Step[]; shown: string; amount: string; left?: string }>([
    {
      name: '12.5 keeps 12, the "." shown until the field is left',
      steps: keys('1', '12', '12.', '12.5'),
      shown: '12.',
      amount: '12',
      left: '12',
    },
    { name: '1. then 00 keeps 1', steps: keys('1', '1.', '1.0', '1.0'), shown: '1.', amount: '1' },
    { name: '-5 keeps 5', steps: keys('-', '-5'), shown: '5', amount: '5' },
    {
      name: 'deleting the "." lets the next digit count',
      steps: [...keys('1', '1.', '1.9'), ['1', 'deleteContentBackward', null], ['10', 'insertText', '0']],
      shown: '10',
      amount: '10',
    },
    {
      name: 'typing over the whole text starts over',
      steps: [...keys('1', '1.'), ['1', 'insertText', '1'], ['15', 'insertText', '5'], ['150', 'insertText', '0']],
      shown: '150',
      amount: '150',
    },
    {
      name: 'a digit put before the cut fraction counts',
      steps: [...keys('1', '12', '12.'), ['312.', 'insertText', '3', false]],
      shown: '312.',
      amount: '312',
    },
    { name: 'a pasted 12.5 keeps 12', steps: [['12.5', 'insertFromPaste', null]], shown: '12.', amount: '12' },
    { name: 'a lone "." keeps nothing', steps: keys('.'), shown: '', amount: '' },
  ])('$name', ({ steps, shown, amount, left = amount }) => expect(typed(steps)).toEqual({ shown, amount, left }))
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
