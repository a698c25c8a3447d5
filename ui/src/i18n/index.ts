import { ref } from 'vue'
import { en, type I18nKey } from './en'
import { zh } from './zh'
import { zhHK } from './zhHK'
import { zhTW } from './zhTW'

export type { I18nKey } from './en'

export const UiLanguage = { ZH: 'zh', ZH_HK: 'zh-HK', ZH_TW: 'zh-TW', EN: 'en' } as const
export type UiLanguage = (typeof UiLanguage)[keyof typeof UiLanguage]

export const tables: Record<UiLanguage, Partial<Record<I18nKey, string>>> = {
  en,
  zh,
  'zh-HK': zhHK,
  'zh-TW': zhTW,
}

/** The component kit's locale names for each page language. */
export const kitLocales: Record<UiLanguage, string> = { en: 'en-US', zh: 'zh-CN', 'zh-HK': 'zh-HK', 'zh-TW': 'zh-TW' }

/** Reactive, so texts on screen follow a change of language. */
export const currentLanguage = ref<UiLanguage>(UiLanguage.EN)

/** "zh…HK" -> zh-HK, "zh…TW" -> zh-TW, other "zh…" -> zh, anything else (or none) -> en. */
export function languageOfLocale(locale: string | null | undefined): UiLanguage {
  if (!locale || !locale.startsWith('zh')) return UiLanguage.EN
  if (locale.endsWith('HK')) return UiLanguage.ZH_HK
  if (locale.endsWith('TW')) return UiLanguage.ZH_TW
  return UiLanguage.ZH
}

/**
 * The text of a key in the page's language (en when that language lacks it), with "{{name}}"
 * placeholders filled. Nothing is escaped: a caller showing the text as HTML escapes the values.
 */
export function I18nString(key: I18nKey, parameters?: Record<string, string | number>): string {
  const text = tables[currentLanguage.value][key] ?? en[key] ?? key
  if (!parameters) return text
  return text.replace(/\{\{\s*(\w+)\s*\}\}/g, (whole, name: string) =>
    name in parameters ? String(parameters[name]) : whole,
  )
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;')
}

/** For texts shown as HTML: the placeholder values (account, e-mail, addresses...) are escaped. */
export function I18nHtml(key: I18nKey, parameters: Record<string, string | number>): string {
  const escaped = Object.fromEntries(Object.entries(parameters).map(([k, v]) => [k, escapeHtml(String(v))]))
  return I18nString(key, escaped)
}

declare module 'vue' {
  interface ComponentCustomProperties {
    /** I18nString, for templates. */
    $t: typeof I18nString
  }
}
