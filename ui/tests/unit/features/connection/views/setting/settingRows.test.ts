import { describe, expect, it } from 'vitest'
import { moreRowShown, passwordRow } from '@/features/connection/views/setting/settingRows'
import type { ConfigBean } from '@/records/base'
import type { InfoBean } from '@/records/user'

const config = (fields: Partial<ConfigBean>) => ({ is_account_login: true, close_switch: true, ...fields }) as ConfigBean
const user = (fields: Partial<InfoBean>) => ({ set_password: true, ...fields }) as InfoBean

describe('the settings rows', () => {
  it.each([
    ['a user with a password and an e-mail', config({}), user({ email: 'a@example.com' }), 'change_password'],
    ['a user without a password, by phone', config({}), user({ phone: '13800000001', set_password: false }), 'set_password'],
    ['a user with neither phone nor e-mail', config({}), user({}), undefined],
    ['a service without account sign-in', config({ is_account_login: false }), user({ email: 'a@example.com' }), undefined],
    ['nobody signed in', config({}), undefined, undefined],
    ['no configuration', undefined, user({ email: 'a@example.com' }), undefined],
  ])('password row for %s', (_, apiConfig, info, expected) => {
    expect(passwordRow(apiConfig, info)).toBe(expected)
  })

  it('shows More only to a signed-in user when the service allows closing the account', () => {
    expect(moreRowShown(config({}), true)).toBe(true)
    expect(moreRowShown(config({}), false)).toBe(false)
    expect(moreRowShown(config({ close_switch: false }), true)).toBe(false)
    expect(moreRowShown(undefined, true)).toBe(false)
  })
})
