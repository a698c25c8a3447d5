import { afterEach, describe, expect, it } from 'vitest'
import { currentLanguage, UiLanguage } from '@/i18n'
import {
  durationText,
  inviteLink,
  moneyText,
  moneyWithSign,
  ratioText,
  shareText,
  signedMoneyText,
} from '@/features/rewards/rewardTexts'

afterEach(() => (currentLanguage.value = UiLanguage.EN))

describe('money and ratio texts', () => {
  it.each([
    [12.5, '12.50', '+12.50'],
    [0, '0.00', '0.00'],
    [1.005, '1.01', '+1.01'],
    [-2, '-2.00', '-2.00'],
    [-0.125, '-0.13', '-0.13'],
  ])('%s as money is %s, signed %s', (amount, money, signed) => {
    expect(moneyText(amount)).toBe(money)
    expect(signedMoneyText(amount)).toBe(signed)
    expect(moneyWithSign(amount)).toBe('$' + money)
  })

  it.each([
    [0.1, '10%'],
    [0.07, '7%'],
    [0.12345, '12.34%'],
    [0.2, '20%'],
    [1, '100%'],
  ])('ratio %s shows as %s', (ratio, text) => expect(ratioText(ratio)).toBe(text))
})

describe('reward durations', () => {
  it.each([
    [1800, 'en', '30 minutes'],
    [7200, 'en', '2 hours'],
    [5400, 'en', '1.5 hours'],
    [90, 'en', '1.5 minutes'],
    [1800, 'zh', '30分钟'],
  ])('%s s in %s is %s', (seconds, language, text) => {
    currentLanguage.value = language as UiLanguage
    expect(durationText(seconds, language)).toBe(text)
  })
})

describe('the share text', () => {
  const base = { link: 'https://x.test/i?code=AB', appName: 'Morvane', code: 'AB' }

  it.each([
    {
      name: 'both rewards in en',
      language: 'en',
      rewards: { register_reward_time: 1800, invite_reward_time: 7200 },
      text:
        'https://x.test/i?code=AB ## Morvane Scan the code to download⭐⭐30 minutes⭐⭐. ' +
        'Register with my invitation code AB and get free VIP⭐⭐2 hours⭐⭐.',
    },
    {
      name: 'both rewards in zh',
      language: 'zh',
      rewards: { register_reward_time: 1800, invite_reward_time: 5400 },
      text: 'https://x.test/i?code=AB ## Morvane 扫码下载⭐⭐30分钟⭐⭐，使用我的邀请码AB注册，即可获得免费 VIP⭐⭐1.5小时⭐⭐。',
    },
    {
      name: 'only the invitation reward',
      language: 'en',
      rewards: { register_reward_time: 0, invite_reward_time: 7200 },
      text: 'https://x.test/i?code=AB ## Morvane Register with my invitation code AB and get free VIP⭐⭐2 hours⭐⭐.',
    },
    { name: 'no rewards in zh-TW', language: 'zh-TW', rewards: {}, text: 'https://x.test/i?code=AB ## Morvane。' },
    { name: 'no configuration', language: 'en', rewards: undefined, text: 'https://x.test/i?code=AB ## Morvane' },
  ])('$name', ({ language, rewards, text }) => {
    currentLanguage.value = language as UiLanguage
    expect(shareText({ ...base, language, rewards })).toBe(text)
  })

  it.each([
    ['https://x.test/invite', 'https://x.test/invite?code=A+B'],
    ['https://x.test/invite?from=app', 'https://x.test/invite?from=app&code=A+B'],
  ])('the link of %s carries the code', (url, link) => expect(inviteLink(url, 'A B')).toBe(link))
})
