import { afterEach, describe, expect, it } from 'vitest'
import { firstValueFrom } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiManager } from '@/api/ApiManager'
import { callEndpoint } from '@/api/endpoints'
import { BIG_REPLY_LOG_CHARS } from '@/api/HttpClient'
import { MASK, maskError, maskForm, maskValue, secretFieldsFor } from '@/api/requestLog'
import { fakeApi } from '../support/apiEnvironment'

afterEach(() => ApiManager.resetInstance())

describe('masking', () => {
  const cases: { name: string; value: unknown; masked: unknown; path?: string }[] = [
    { name: 'headers', value: { Authorization: 'tok', lang: 'en' }, masked: { Authorization: MASK, lang: 'en' } },
    {
      name: 'passwords and codes of a request',
      value: {
        email: 'a@b.c',
        password: 'p',
        new_password: 'n',
        old_password: 'o',
        verify_code: '1',
        card_no: 'c',
        payload: 'id',
      },
      masked: {
        email: 'a@b.c',
        password: MASK,
        new_password: MASK,
        old_password: MASK,
        verify_code: MASK,
        card_no: MASK,
        payload: MASK,
      },
    },
    {
      name: 'a token in a reply envelope',
      value: { ret: 1, data: { token: 't' } },
      masked: { ret: 1, data: { token: MASK } },
    },
    {
      name: 'nested server nodes',
      value: { nodes: [{ name: 'a', uuid: 'u', psk: 'k', password: 'p', port: 1 }], labels: [] },
      masked: { nodes: [{ name: 'a', uuid: MASK, psk: MASK, password: MASK, port: 1 }], labels: [] },
    },
    {
      name: 'JSON carried as text',
      value: { body: '{"token":"t","a":[{"uuid":"u"}]}' },
      masked: { body: `{"token":"${MASK}","a":[{"uuid":"${MASK}"}]}` },
    },
    {
      name: 'the quick-login address',
      value: { ret: 1, data: { url: 'https://s/q?code=1' } },
      masked: { ret: 1, data: { url: MASK } },
      path: '/api/user/passport/quickLoginInfo',
    },
    {
      name: 'an address elsewhere',
      value: { data: { url: 'https://s/x' } },
      masked: { data: { url: 'https://s/x' } },
      path: '/api/user/passport/h5/credentials',
    },
    { name: 'nothing secret', value: [1, 'two', null, { a: true }], masked: [1, 'two', null, { a: true }] },
  ]
  for (const c of cases) {
    it(c.name, () => {
      expect(maskValue(c.value, secretFieldsFor(c.path))).toEqual(c.masked)
    })
  }

  it.each([
    ['email=a%40b.c&password=p%26q&verify_code=12', `email=a%40b.c&password=${MASK}&verify_code=${MASK}`],
    ['new_password=x&old_password=y', `new_password=${MASK}&old_password=${MASK}`],
    ['token=t&invite_code=c', `token=${MASK}&invite_code=c`],
    ['', ''],
  ])('masks the form body %s', (body, masked) => {
    expect(maskForm(body)).toBe(masked)
  })

  it('masks the data of an error, not the error itself', () => {
    const error = new ApiError(0, 'Operation Failed', { status: 500, data: { ret: 0, data: { token: 't' } } })
    const masked = maskError(error) as ApiError
    expect(masked).toBeInstanceOf(ApiError)
    expect(masked.data).toEqual({ status: 500, data: { ret: 0, data: { token: MASK } } })
    expect(error.data).toEqual({ status: 500, data: { ret: 0, data: { token: 't' } } })
  })
})

describe('request log', () => {
  it('shows a login with the password and the returned token masked', async () => {
    const { logs, token } = fakeApi(() => ({
      status: 200,
      headers: { timestamp: '5' },
      data: { ret: 1, data: { token: 'secret-token' } },
    }))
    token.value = 'old-token'
    await firstValueFrom(callEndpoint('/api/user/passport/login', { email: 'a@b.c', password: 'hunter22' }))
    const text = logs.map((l) => l.text).join('\n')
    expect(text).not.toMatch(/hunter22|secret-token|old-token/)
    expect(logs[0]!.text).toBe(
      'Send request. Request: { url: /api/user/passport/login, baseURL: https://api.example.test, method: POST, ' +
        `headers: {"authorization":"${MASK}","Content-Type":"application/x-www-form-urlencoded"}, data: email=a%40b.c&password=${MASK}, ` +
        'timeout: 10000, header: true, responseType: json, native: true }',
    )
    expect(logs[1]!.text).toMatch(
      /^Request success\. Request: \{ url: \/api\/user\/passport\/login, .*\}\. Response: \{ data: \{"ret":1,"data":\{"token":"\*{6}"\}\}, status: 200, ok: true, headers: \{"timestamp":"5"\} \}$/,
    )
  })

  it('logs a big reply in full in a task of its own, before its reader gets it in the next', async () => {
    const order: string[] = []
    const nodes = Array.from({ length: BIG_REPLY_LOG_CHARS / 16 }, (_, id) => ({ id, name: `node ${id}` }))
    const { logs, manager } = fakeApi(() => {
      setTimeout(() => order.push('other task'), 0)
      return { data: { nodes } }
    })
    const reply = await firstValueFrom(manager.api.get('/big')).then((r) => (order.push('reader'), r.data))
    expect(reply).toEqual({ nodes })
    const line = logs.find((l) => l.text.startsWith('Request success'))!.text
    expect(line).toContain(JSON.stringify({ id: nodes.length - 1, name: `node ${nodes.length - 1}` }))
    expect(order).toEqual(['other task', 'reader'])
  })

  it('logs a failure with its masked data under the endpoint path', async () => {
    const { logs } = fakeApi(() => ({ status: 500, data: { token: 'leak' } }))
    await expect(firstValueFrom(callEndpoint('/api/user/passport/h5/credentials'))).rejects.toBeInstanceOf(ApiError)
    const failure = logs.find((l) => l.text === 'Http error.url: /api/user/passport/h5/credentials')
    expect((failure?.error as ApiError).data).toMatchObject({ data: { token: MASK } })
    expect(JSON.stringify(logs)).not.toContain('leak')
  })

  it('logs a transport failure as a request error', async () => {
    const { logs } = fakeApi(() => 'Network Error: refused')
    await expect(firstValueFrom(callEndpoint('/api/hall/notices'))).rejects.toMatchObject({ code: -2 })
    expect(logs.filter((l) => l.level === 'e').map((l) => l.text)).toEqual([
      expect.stringMatching(
        /^Request error\. Request: \{ url: \/api\/hall\/notices, .*\}\. Error: Network Error: refused$/,
      ),
      'Http error.url: /api/hall/notices',
    ])
  })
})
