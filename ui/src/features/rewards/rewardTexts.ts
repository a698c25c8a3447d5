// Texts of the rewards pages that follow rules of their own: money, ratios, reward durations and
// the invitation's share text. Pure, so the rules are tested apart from the pages.
import Big from 'big.js'
import { I18nString, type UiLanguage } from '@/i18n'

/** Money with exactly two decimals, rounded half up on the decimal value (12.5 -> "12.50"). */
export function moneyText(amount: number): string {
  return new Big(amount).round(2, Big.roundHalfUp).toFixed(2)
}

/** Money of the wallet pages and the rebate list as the wallet shows it: "common_money", then the amount. */
export function moneyWithSign(amount: number): string {
  return I18nString('common_money') + moneyText(amount)
}

/** A signed amount of a balance log: "+" before a gain, a loss keeps its minus. */
export function signedMoneyText(amount: number): string {
  return (amount > 0 ? '+' : '') + moneyText(amount)
}

/** A ratio as a percentage cut to at most two decimals without trailing zeros (0.1 -> "10%"). */
export function ratioText(ratio: number): string {
  return new Big(ratio).times(100).round(2, Big.roundDown).toString() + '%'
}

/** A language whose texts are Chinese ("zh", "zh-HK", ...). */
export function isChinese(language: UiLanguage | string): boolean {
  return language.startsWith('zh')
}

/** A reward of `seconds` free time: minutes below an hour, else hours, fractions as they come. */
export function durationText(seconds: number, language: UiLanguage | string): string {
  const [value, unit] =
    seconds < 3600
      ? [seconds / 60, I18nString('invite_poster_intro_unit_minute')]
      : [seconds / 3600, I18nString('invite_poster_intro_unit_hour')]
  return isChinese(language) ? `${value}${unit}` : `${value} ${unit}`
}

export interface ShareRewards {
  register_reward_time?: number
  invite_reward_time?: number
}

/** The line of the register reward: "invite_poster_intro0" and the duration between stars. */
export function registerRewardLine(rewards: ShareRewards, language: string): string | undefined {
  const time = rewards.register_reward_time ?? 0
  return time > 0 ? I18nString('invite_poster_intro0') + stars(durationText(time, language)) : undefined
}

/** The line of the invitation reward, naming the code. */
export function inviteRewardLine(rewards: ShareRewards, code: string, language: string): string | undefined {
  const time = rewards.invite_reward_time ?? 0
  return time > 0
    ? I18nString('invite_poster_intro1') +
        code +
        I18nString('invite_poster_intro1_1') +
        stars(durationText(time, language))
    : undefined
}

const stars = (text: string) => `⭐⭐${text}⭐⭐`

/**
 * What "share link" copies: the link, " ## " and the application's name; with an API
 * configuration, the rewards it gives, joined and closed in the language's own punctuation.
 */
export function shareText(input: {
  link: string
  appName: string
  code: string
  language: string
  rewards: ShareRewards | undefined
}): string {
  const { link, appName, code, language, rewards } = input
  let text = `${link} ## ${appName}`
  if (!rewards) return text
  const chinese = isChinese(language)
  const parts = [registerRewardLine(rewards, language), inviteRewardLine(rewards, code, language)].filter(
    (part): part is string => part !== undefined,
  )
  if (parts.length > 0) text += ' ' + parts.join(chinese ? '，' : '. ')
  return text + (chinese ? '。' : '.')
}

/** The invitation link: the configured address with the user's code as `code`. */
export function inviteLink(inviteUrl: string, code: string): string {
  try {
    const url = new URL(inviteUrl)
    url.searchParams.append('code', code)
    return url.toString()
  } catch {
    const separator = inviteUrl.includes('?') ? '&' : '?'
    return `${inviteUrl}${separator}code=${encodeURIComponent(code)}`
  }
}
