import { describe, expect, it } from 'vitest'
import { languageOfLocale } from '@/i18n'
import { terminalOfOs } from '@/core/terminal'

describe('locale and terminal mapping', () => {
  it.each([
    ['zh-TW', 'zh-TW'],
    ['zh-Hant-TW', 'zh-TW'],
    ['zh-HK', 'zh-HK'],
    ['zh-CN', 'zh'],
    ['zh', 'zh'],
    ['en-GB', 'en'],
    ['fr-FR', 'en'],
    [null, 'en'],
    ['', 'en'],
  ])('locale %s -> %s', (locale, language) => {
    expect(languageOfLocale(locale)).toBe(language)
  })

  it.each([
    ['Linux', 'Linux'],
    ['Darwin', 'Mac'],
    ['Windows_NT', 'Windows'],
    ['FreeBSD', 'unknown'],
  ])('os %s -> terminal %s', (os, terminal) => {
    expect(terminalOfOs(os)).toBe(terminal)
  })
})
