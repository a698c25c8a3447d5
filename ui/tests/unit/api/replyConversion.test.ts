import { afterEach, describe, expect, it } from 'vitest'
import { firstValueFrom } from 'rxjs'
import type { ApiError } from '@/errors/ApiError'
import { ApiManager } from '@/api/ApiManager'
import { callEndpoint, type EndpointPath } from '@/api/endpoints'
import { currentLanguage } from '@/i18n'
import { fakeApi, type Reply } from '../support/apiEnvironment'

const NEWER = {
  versionName: '2.4.0',
  must: true,
  downloadUrls: ['https://d.example.test/a.bin?sha256=ab'],
  content: 'new',
}

afterEach(() => {
  ApiManager.resetInstance()
  currentLanguage.value = 'en'
})

async function outcome(path: EndpointPath, reply: Reply) {
  const { manager } = fakeApi(() => reply)
  const events: string[] = []
  manager.on('TokenInvalid', () => events.push('TokenInvalid'))
  manager.on('NeedUpgrade', (v) => events.push(`NeedUpgrade ${v.versionName}`))
  try {
    return { value: await firstValueFrom(callEndpoint(path), { defaultValue: 'completed' }), events }
  } catch (error) {
    const e = error as ApiError
    return { error: { code: e.code, message: e.message, data: e.data }, events }
  }
}

describe('reply conversion', () => {
  const cases: {
    name: string
    path: EndpointPath
    reply: Reply
    code?: number
    message?: string
    events?: string[]
  }[] = [
    {
      name: 'success without data where data is required',
      path: '/api/hall/notices',
      reply: { data: { ret: 1 } },
      code: -3,
      message: 'Response Format Error',
    },
    { name: 'success without data where none is read', path: '/api/user/passport/logout', reply: { data: { ret: 1 } } },
    {
      name: 'ret 100 with a message',
      path: '/api/user/info',
      reply: { data: { ret: 100, msg: 'x' } },
      code: 100,
      message: 'x',
      events: ['TokenInvalid'],
    },
    {
      name: 'ret 100 without a message',
      path: '/api/user/info',
      reply: { data: { ret: 100 } },
      code: 100,
      message: 'Token Expiration',
      events: ['TokenInvalid'],
    },
    {
      name: 'HTTP 500',
      path: '/api/hall/notices',
      reply: { status: 500, data: 'oops' },
      code: 0,
      message: 'Operation Failed',
    },
    { name: 'a body that is a list', path: '/api/hall/notices', reply: { data: [1, 2] }, code: -3 },
    { name: 'a body that is a text', path: '/api/user/passport/logout', reply: { data: '<html>' }, code: -3 },
    { name: 'a text ret', path: '/api/user/passport/logout', reply: { data: { ret: '1' } }, code: -3 },
    { name: 'a number msg', path: '/api/user/passport/logout', reply: { data: { ret: 1, msg: 5 } }, code: -3 },
    {
      name: 'ret 101 with a version record',
      path: '/api/hall/notices',
      reply: { data: { ret: 101, data: NEWER } },
      code: 101,
      message: 'Operation Failed',
      events: ['NeedUpgrade 2.4.0'],
    },
    {
      name: 'ret 101 with a bad version record',
      path: '/api/hall/notices',
      reply: { data: { ret: 101, data: { ...NEWER, versionName: '2.4' } } },
      code: -3,
      events: [],
    },
    {
      name: 'another ret',
      path: '/api/user/account/withdraw',
      reply: { data: { ret: 0, msg: 'Balance too low' } },
      code: 0,
      message: 'Balance too low',
    },
    {
      name: 'a field of the wrong kind',
      path: '/api/hall/notices',
      reply: { data: { ret: 1, data: { notices: [{ title: 't', content: 'c', notify_time: '1', popup: true }] } } },
      code: -3,
    },
    {
      name: 'a label coded "none"',
      path: '/api/hall/servers',
      reply: {
        data: { ret: 1, data: { test_url: 'u', nodes: [], labels: [{ id: 1, code: 'none', name: 'n' }], filters: [] } },
      },
      code: -3,
    },
    {
      name: 'a transport failure',
      path: '/api/hall/notices',
      reply: 'Network Error: connection refused',
      code: -2,
      message: 'Network Error: the service could not be reached. Check your network connection and try again.',
    },
    {
      name: 'another thrown failure',
      path: '/api/hall/notices',
      reply: new Error('boom'),
      code: -100,
      message: 'boom',
    },
  ]
  for (const c of cases) {
    it(c.name, async () => {
      const result = await outcome(c.path, c.reply)
      if (c.code === undefined) {
        expect(result).toEqual({ value: 'completed', events: [] })
        return
      }
      expect(result.error?.code).toBe(c.code)
      if (c.message) expect(result.error?.message).toBe(c.message)
      expect(result.events).toEqual(c.events ?? [])
    })
  }

  it('keeps the raw data of a record that fails its checks, and the response of a failed status', async () => {
    const bad = { notices: 'none' }
    expect((await outcome('/api/hall/notices', { data: { ret: 1, data: bad } })).error?.data).toEqual(bad)
    const failed = await outcome('/api/hall/notices', { status: 503, data: 'busy' })
    expect(failed.error?.data).toMatchObject({ status: 503, ok: false, data: 'busy' })
  })

  it('reads the registration token of ret 107', async () => {
    const result = await outcome('/api/user/passport/loginByPhoneCode', {
      data: { ret: 107, msg: 'Not registered', data: { token: 'reg' } },
    })
    expect(result.error).toEqual({ code: 107, message: 'Not registered', data: { token: 'reg' } })
  })

  it('fills defaults and keeps unknown keys of a record', async () => {
    const info = {
      user_id: 1,
      account: 'a',
      uuid: 'u',
      node_class: 1,
      node_group: 0,
      expire_time_v2: -1,
      u: 0,
      d: 0,
      transfer_enable: 0,
      is_bind_parent: false,
      billing_type: 0,
      extra: 'kept',
    }
    const result = await outcome('/api/user/info', { data: { ret: 1, data: info } })
    expect(result.value).toEqual({ ...info, set_password: false, is_guest: false, is_black: false })
  })

  it('speaks the page language in default texts', async () => {
    currentLanguage.value = 'zh-TW'
    expect((await outcome('/api/hall/notices', { status: 500 })).error?.message).toBe('操作失敗')
  })
})
