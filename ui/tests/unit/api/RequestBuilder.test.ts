import { afterEach, describe, expect, it } from 'vitest'
import { firstValueFrom } from 'rxjs'
import { ApiManager } from '@/api/ApiManager'
import { callEndpoint, ENDPOINTS, endpointRequest, type EndpointPath } from '@/api/endpoints'
import { encodeForm, RequestBuilder } from '@/api/RequestBuilder'
import { fakeApi } from '../support/apiEnvironment'

afterEach(() => ApiManager.resetInstance())

const COMMON = ['timestamp', 'terminal', 'versioncode', 'channelcode', 'machinecode', 'platform', 'lang', 'bundleid']
const done = <T>(stream: import('rxjs').Observable<T>) => firstValueFrom(stream, { defaultValue: undefined })

describe('requests', () => {
  it.each([
    ['/api/hall/notices', 10_000],
    ['/api/base/emailCode', 30_000],
    ['/api/base/phoneCode', 30_000],
    ['/api/trans/shop/payOrder', 60_000],
    ['/api/user/passport/loginByPhoneCode', 10_000],
  ] as [EndpointPath, number][])('sends %s with a time limit of %d ms', async (path, ms) => {
    const { requests } = fakeApi()
    await done(endpointRequest(path).buildVoid())
    expect(requests[0]!.timeout).toBe(ms)
  })

  it.each([
    ['POST', 'tok', 'tok'],
    ['POST', undefined, undefined],
    ['GET', 'tok', undefined],
    ['HEAD', 'tok', undefined],
  ] as const)('%s with a stored token %s carries authorization %s', async (method, stored, sent) => {
    const { requests, token } = fakeApi()
    token.value = stored
    await done(RequestBuilder.newInstance('/x').method(method).buildVoid())
    expect(requests[0]!.headers.authorization).toBe(sent)
  })

  it('leaves the token off the configuration request even when logged in', async () => {
    const { requests, token } = fakeApi(() => ({ data: { ret: 1, data: {} } }))
    token.value = 'tok'
    await done(callEndpoint('/api/base/config')).catch(() => undefined)
    expect(requests[0]!.headers.authorization).toBeUndefined()
    expect(ENDPOINTS['/api/base/config'].noToken).toBe(true)
  })

  it('adds the common headers to POST and GET, none to HEAD', async () => {
    const { requests } = fakeApi()
    for (const method of ['POST', 'GET', 'HEAD'] as const)
      await done(RequestBuilder.newInstance('/x').method(method).buildVoid())
    const [post, get, head] = requests
    expect(post!.headers).toEqual({
      'Content-Type': 'application/x-www-form-urlencoded',
      timestamp: '1700000000123',
      terminal: 'Linux',
      versioncode: '2.3.3',
      channelcode: 'ch1',
      machinecode: 'useandom-26T198340PX7',
      platform: '0123456789ab',
      lang: 'en',
      bundleid: 'app.morvane',
    })
    expect(Object.keys(get!.headers).sort()).toEqual([...COMMON].sort())
    expect(get!.data).toBeUndefined()
    expect(head!.headers).toEqual({})
    expect(head!.header).toBe(false)
  })

  it('sends no common headers when told so', async () => {
    const { requests } = fakeApi()
    await done(RequestBuilder.newInstance('/x').header(false).buildVoid())
    expect(Object.keys(requests[0]!.headers)).toEqual(['Content-Type'])
  })

  it('form-encodes the fields, leaving out those without a value', () => {
    expect(encodeForm({ a: 'x y', b: undefined, c: null, d: 0, e: false, f: '', g: '[1,2]' })).toBe(
      'a=x+y&d=0&e=false&f=&g=%5B1%2C2%5D',
    )
  })

  it('stops waiting when unsubscribed', async () => {
    let release: () => void = () => undefined
    fakeApi(() => new Promise((resolve) => (release = () => resolve({ data: { ret: 1 } }))))
    const seen: string[] = []
    const subscription = callEndpoint('/api/user/passport/logout').subscribe({
      next: () => seen.push('next'),
      error: () => seen.push('error'),
      complete: () => seen.push('complete'),
    })
    await Promise.resolve()
    subscription.unsubscribe()
    release()
    await new Promise((r) => setTimeout(r, 0))
    expect(seen).toEqual([])
  })

  it('rebuilds the client for a new base address only', () => {
    const { manager } = fakeApi()
    const first = manager.api
    manager.baseUrl('https://api.example.test')
    expect(manager.api).toBe(first)
    manager.baseUrl('https://other.example.test')
    expect(manager.api).not.toBe(first)
    expect(manager.api.baseURL).toBe('https://other.example.test')
  })
})
