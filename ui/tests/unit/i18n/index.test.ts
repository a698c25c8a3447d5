import { afterEach, describe, expect, it } from 'vitest'
import { currentLanguage, I18nString, tables, type UiLanguage } from '@/i18n'
import { en } from '@/i18n/en'

const allowedGaps: Record<UiLanguage, string[]> = {
  en: [],
  zh: ['agent_rebate_ratio_none'],
  'zh-HK': ['agent_rebate_ratio_none'],
  'zh-TW': ['agent_rebate_ratio_none', 'cancel_account_success'],
}

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort()

describe('translation tables', () => {
  afterEach(() => (currentLanguage.value = 'en'))

  // The product's 294 texts, the page's own "page_unavailable", "withdraw_amount_whole" and
  // "web_address_refused", its fifteen texts of the connection's faults (left-out servers, a chosen
  // server gone, refused connects, the core's ends and starts, failed applies), the word of a long
  // wait on the splash, and the route intros worded for the confirmation.
  it('has 315 English keys', () => {
    expect(Object.keys(en)).toHaveLength(315)
  })

  it.each(Object.keys(allowedGaps) as UiLanguage[])('%s lacks only the keys it may lack', (language) => {
    const table = tables[language]
    const missing = Object.keys(en).filter((key) => !(key in table))
    const extra = Object.keys(table).filter((key) => !(key in en))
    expect(missing.sort()).toEqual(allowedGaps[language].sort())
    expect(extra).toEqual([])
  })

  it.each(Object.keys(allowedGaps) as UiLanguage[])('%s uses the same placeholders as English', (language) => {
    const table = tables[language] as Record<string, string>
    const wrong = Object.entries(table).filter(([key, text]) => {
      const expected = placeholders(en[key as keyof typeof en])
      return JSON.stringify(placeholders(text)) !== JSON.stringify(expected)
    })
    expect(wrong).toEqual([])
  })

  it('fills placeholders without escaping and falls back to English for a missing key', () => {
    expect(I18nString('server_list_delay', { delay: 35 })).toBe('35ms')
    expect(I18nString('mine_account', { account: '<b>' })).toBe('Account: <b>')
    currentLanguage.value = 'zh-TW'
    expect(I18nString('cancel_account_success')).toBe(en.cancel_account_success)
    expect(I18nString('home_connect')).toBe('連線')
  })

  it.each([
    // A running plan: the date is when it ends, not when it ended.
    ['home_vip_time', { time: '2026-07-01 10:00' }, 'Expires 2026-07-01 10:00'],
    // The refusal of a short password says what is wanted.
    ['register_password_prompt', {}, 'Set a password of 6 to 14 characters'],
    ['change_password_password_new_prompt', {}, 'New password of 6 to 14 characters'],
    // A failed version check says so, instead of declaring this version unsupported.
    ['splash_edition_error', {}, 'Failed to check the version, please check your network and try again.'],
  ] as const)('says in English what is true: %s', (key, parameters, text) => {
    expect(I18nString(key, parameters)).toBe(text)
  })

  it('counts invited people without a unit that only fits many', () => {
    expect(`${en.invite_num_title} 1 ${en.invite_num_unit}`.trim()).toBe('People invited: 1')
  })

  it.each([
    ['en', /invitation code ALICE1 and get VIP time/],
    ['zh', /邀请码 ALICE1，.*获得 VIP 时长$/],
    ['zh-TW', /邀請碼 ALICE1，.*獲得 VIP 時長$/],
    ['zh-HK', /邀請碼 ALICE1，.*獲得 VIP 時長$/],
  ] as const)('puts the invitation code where %s names the code, not the reward', (language, reads) => {
    currentLanguage.value = language
    const line =
      I18nString('invite_activity_desc_prefix', { name: 'Morvane' }) +
      'ALICE1' +
      I18nString('invite_activity_desc_suffix')
    expect(line).toMatch(reads)
  })

  it('keeps the exact English texts other parts rely on', () => {
    expect(en.profile_not_ready).toBe('Failed to obtain the configuration file, please try again later.')
    expect(en.logout_outdated).toBe('Sign in status has expired')
    expect(en.logout_success).toBe('Success to sign out')
    expect(en.upload_log_local_dialog_content).toBe('Success to save log file to: {{path}}')
  })
})
