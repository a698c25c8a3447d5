import { afterEach, describe, expect, it } from 'vitest'
import { StringUtil } from '@/core/util/StringUtil'
import { FormatUtil } from '@/core/util/FormatUtil'
import { TimeUtil } from '@/core/util/TimeUtil'
import { UrlUtil } from '@/core/util/UrlUtil'
import { PathUtil, pathDelimiter } from '@/core/util/PathUtil'
import { ClipboardUtil } from '@/core/util/ClipboardUtil'
import { maskSecrets } from '@/core/util/MaskUtil'
import { currentLanguage, languageOfLocale } from '@/i18n'
import { terminalOfOs } from '@/core/terminal'
import { createFakeShell } from '@/shell/fake'

describe('number texts', () => {
  afterEach(() => (currentLanguage.value = 'en'))

  it.each([
    [1023, '1023B'],
    [1024, '1KB'],
    [1536, '1.5KB'],
    [1024 * 1024 - 1, '1023.99KB'],
    [5 * 1024 ** 3 + 1024 ** 3 / 4, '5.25GB'],
    [1024 ** 4, '1TB'],
    [3 * 1024 ** 5, '3PB'],
    [0, '0B'],
  ])('formatBytes(%d) = %s', (n, text) => {
    expect(FormatUtil.formatBytes(n)).toBe(text)
  })

  it.each([
    [1.999, 2, '1.99'],
    [2.1, 2, '2.1'],
    [2.0, 2, '2'],
    [2.3 - 0.1, 2, '2.2'],
    [12.34, 0, '12'],
    [-0.004, 2, '0'],
    [1e-7, 2, '0'],
    [123456789.129, 2, '123456789.12'],
  ])('formatString(%d, %d) = %s', (n, decimals, text) => {
    expect(StringUtil.formatString(n, decimals)).toBe(text)
  })

  it.each([
    [1.15 - 1, '0.15'],
    [1.005, '1.01'],
    [2.5, '2.5'],
    [9.999, '10'],
    [-1.005, '-1.01'],
  ])('formatMoney(%d) rounds to %s', (n, text) => {
    expect(FormatUtil.formatMoney(n)).toBe(text)
  })

  it.each([
    [5, 2, '05'],
    [5, 1, '5'],
    [123, 2, '123'],
    [7, 3, '007'],
  ])('zeroNumber(%d, %d) = %s', (n, width, text) => {
    expect(StringUtil.zeroNumber(n, width)).toBe(text)
  })
})

describe('days in UTC', () => {
  const at = (text: string) => Date.parse(text)

  it.each([
    ['2024-03-01T23:59:00Z', '2024-03-02T00:01:00Z', 0, false],
    ['2024-03-02T00:01:00Z', '2024-03-02T23:59:00Z', 0, true],
    ['2024-03-02T23:59:00Z', '2024-03-02T00:01:00Z', 0, true],
    ['2024-12-31T23:00:00Z', '2025-01-01T01:00:00Z', 0, false],
    ['2024-03-02T03:00:00Z', '2024-03-02T05:00:00Z', 4, false],
    ['2024-03-01T05:00:00Z', '2024-03-02T03:59:00Z', 4, true],
    ['2024-03-01T03:00:00Z', '2024-03-02T03:59:00Z', 4, false],
  ])('isSameDayByHour(%s, %s, %d) = %s', (a, b, hour, same) => {
    expect(TimeUtil.isSameDayByHour(at(a), at(b), hour)).toBe(same)
  })

  it.each([
    ['2024-03-01T23:59:00Z', '2024-03-02T00:01:00Z', 1],
    ['2024-03-02T00:01:00Z', '2024-03-02T23:59:00Z', 0],
    ['2024-02-28T12:00:00Z', '2024-03-01T01:00:00Z', 2],
    ['2024-03-05T12:00:00Z', '2024-03-01T01:00:00Z', -4],
  ])('getDeltaDayAtZero(%s, %s) = %d', (a, b, days) => {
    expect(TimeUtil.getDeltaDayAtZero(at(a), at(b))).toBe(days)
  })
})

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

describe('addresses and paths', () => {
  afterEach(() => (pathDelimiter.value = '/'))

  it.each([
    [undefined, '/api/x', '/api/x'],
    ['https://a.b', 'https://c.d/x', 'https://c.d/x'],
    ['https://a.b/', '', 'https://a.b/'],
    ['https://a.b/', '/api/x', 'https://a.b/api/x'],
    ['https://a.b', 'api/x', 'https://a.b/api/x'],
  ])('buildUrl(%s, %s) = %s', (base, path, url) => {
    expect(StringUtil.buildUrl(base, path)).toBe(url)
  })

  it.each([
    ['https://a/x', 'sha256', 'ab', false, 'https://a/x?sha256=ab'],
    ['https://a/x?t=1', 't', '2', false, 'https://a/x?t=1'],
    ['https://a/x?t=1', 't', '2', true, 'https://a/x?t=2'],
    ['https://a/x?t=2#f', 't', '2', true, 'https://a/x?t=2#f'],
  ])('appendQuery(%s, %s, %s, %s) = %s', (url, key, value, replace, result) => {
    expect(UrlUtil.appendQuery(url, key, value, replace)).toBe(result)
  })

  it('reads query parameters of an address', () => {
    expect(UrlUtil.getQueryParameter('sha256', 'https://a/r.yaml?sha256=ff&x=1')).toBe('ff')
    expect(UrlUtil.getQueryParameter('none', 'https://a/r.yaml')).toBeUndefined()
    expect(UrlUtil.stringifyQueryParameters({ a: 1, b: undefined, c: 'x y' })).toBe('?a=1&c=x+y')
  })

  it('joins paths with the platform delimiter', () => {
    expect(PathUtil.join('/data/', '/download', 'file', 'a.yaml')).toBe('/data/download/file/a.yaml')
    pathDelimiter.value = '\\'
    expect(PathUtil.join('C:\\data\\', 'file')).toBe('C:\\data\\file')
    expect(PathUtil.basename('C:\\data\\a.zip')).toBe('a.zip')
    expect(PathUtil.dirname('/data/download/a.zip')).toBe('/data/download')
  })
})

describe('clipboard codes', () => {
  it.each([
    ['{"channelCode":"c1","inviteCode":"i1"}', 'c1', 'i1'],
    ['{"channelCode":""}', undefined, undefined],
    ['{"channelCode":5}', undefined, undefined],
    ['not json', undefined, undefined],
    ['[1]', undefined, undefined],
    [null, undefined, undefined],
  ])('clipboard %s gives channel %s and invitation %s', async (text, channel, invite) => {
    const { shell, fake } = createFakeShell()
    fake.clipboard = text
    const util = new ClipboardUtil(shell.clipboard)
    expect(await util.readChannelCode()).toBe(channel)
    expect(await util.readInviteCode()).toBe(invite)
  })

  it('clears the invitation code and keeps the rest', async () => {
    const { shell, fake } = createFakeShell()
    fake.clipboard = '{"channelCode":"c1","inviteCode":"i1"}'
    await new ClipboardUtil(shell.clipboard).clearInviteCode()
    expect(fake.clipboard).toBe('{"channelCode":"c1"}')
  })
})

describe('secret masking', () => {
  it.each([
    ['{"token":"abc","key":"k"}', '{"token":"******","key":"k"}'],
    [
      '{"servers":[{"password":"p w","uuid":"u-1","port":443}]}',
      '{"servers":[{"password":"******","uuid":"******","port":443}]}',
    ],
    ['{"wrapper":"{\\"psk\\":\\"s\\"}"}', '{"wrapper":"{\\"psk\\":\\"******\\"}"}'],
    ['{"card_no":12345}', '{"card_no":"******"}'],
    ['email=a%40b&password=secret&code=1', 'email=a%40b&password=******&code=1'],
    ['plain text', 'plain text'],
  ])('%s', (text, masked) => {
    expect(maskSecrets(text)).toBe(masked)
  })
})
