import { describe, expect, it } from 'vitest'
import { emailDomain, isEmailDomainAllowed, ValidUtil } from '@/features/account/ValidUtil'
import { MailFilterMode } from '@/records/enums'

describe('ValidUtil', () => {
  it.each([
    ['alice@example.com', true],
    ['a.b+tag@sub.example.co', true],
    ['alice@example', false],
    ['alice.example.com', false],
    ['alice@@example.com', false],
    ['alice @example.com', false],
    ['', false],
  ])('e-mail %j is valid: %s', (email, valid) => expect(ValidUtil.isValidEmail(email)).toBe(valid))

  it.each([
    ['138 0000 0001', true],
    ['13800000001', true],
    ['1380000000', false],
    ['138000000012', false],
    ['1380000000a', false],
    ['１３８００００００１', false],
  ])('phone %j (blanks removed) is valid: %s', (typed, valid) =>
    expect(ValidUtil.isValidPhone(ValidUtil.phoneOf(typed))).toBe(valid),
  )

  it.each([
    ['12345', false],
    ['123456', true],
    ['12345678901234', true],
    ['123456789012345', false],
    ['密码密码密码', true],
    ['😀😀😀😀😀😀', true],
  ])('password %j is valid: %s', (password, valid) => expect(ValidUtil.isValidPassword(password)).toBe(valid))

  it('takes an account when anything is left after trimming', () => {
    expect(ValidUtil.isValidAccount(ValidUtil.textOf('  '))).toBe(false)
    expect(ValidUtil.isValidAccount(ValidUtil.textOf(' alice '))).toBe(true)
    expect(ValidUtil.textOf(' alice ')).toBe('alice')
  })
})

describe('the mail filter', () => {
  it.each([
    ['allowed list, listed domain in capitals', MailFilterMode.WHITELIST, ['example.com'], 'Dave@EXAMPLE.COM', true],
    ['allowed list, other domain', MailFilterMode.WHITELIST, ['example.com'], 'dave@Other.org', false],
    ['allowed list, entry in capitals', MailFilterMode.WHITELIST, ['EXAMPLE.com'], 'dave@example.com', true],
    ['blocked list, listed domain', MailFilterMode.BLACKLIST, ['spam.test'], 'dave@SPAM.test', false],
    ['blocked list, other domain', MailFilterMode.BLACKLIST, ['spam.test'], 'dave@example.com', true],
    ['closed', MailFilterMode.CLOSED, ['example.com'], 'dave@other.org', true],
    ['domain after the last at sign', MailFilterMode.WHITELIST, ['example.com'], 'a@spam.test@example.com', true],
    ['no trick with an earlier at sign', MailFilterMode.BLACKLIST, ['spam.test'], 'a@example.com@spam.test', false],
  ])('%s', (_case, mode, list, email, allowed) => expect(isEmailDomainAllowed(email, mode, list)).toBe(allowed))

  it('names the refused domain in lower case', () => expect(emailDomain('dave@Other.ORG')).toBe('other.org'))
})
