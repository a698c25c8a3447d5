import { afterEach, describe, expect, it } from 'vitest'
import { StringUtil } from '@/lib/StringUtil'
import { UrlUtil } from '@/lib/UrlUtil'
import { PathUtil, pathDelimiter } from '@/lib/PathUtil'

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
