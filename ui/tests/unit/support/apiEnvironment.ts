import { ApiManager, type ApiEnvironment } from '@/api/ApiManager'
import type { ApiRequest, ApiResponse } from '@/api/ApiRequest'
import { ServerTime } from '@/api/ServerTime'

export type Reply = Partial<Omit<ApiResponse, 'ok'>> | Error | string

/** An ApiManager over a recording transport; replies come from `answer`. */
export function fakeApi(
  answer: (request: ApiRequest) => Reply | Promise<Reply> = () => ({ data: { ret: 1, msg: 'ok' } }),
) {
  const requests: ApiRequest[] = []
  const logs: { level: 'i' | 'e'; text: string; error?: unknown }[] = []
  const clock = { monotonic: 1000, system: 1_700_000_000_000 }
  const token = { value: undefined as string | undefined }
  const env: ApiEnvironment = {
    transport: async (request) => {
      requests.push(request)
      const reply = await answer(request)
      if (reply instanceof Error || typeof reply === 'string') throw reply
      const status = reply.status ?? 200
      return {
        url: request.url,
        status,
        ok: status >= 200 && status <= 299,
        headers: reply.headers ?? {},
        data: reply.data,
      }
    },
    logger: {
      i: (text) => logs.push({ level: 'i', text }),
      e: (text, error) => logs.push({ level: 'e', text, error }),
    },
    token: () => token.value,
    headers: {
      terminal: () => 'Linux',
      versionCode: () => '2.3.3',
      channelCode: () => 'ch1',
      machineCode: () => 'useandom-26T198340PX7',
      platform: () => '0123456789ab',
      lang: () => 'en',
      bundleId: () => 'app.morvane',
      now: () => 1_700_000_000_123,
    },
    serverTime: new ServerTime(
      () => clock.monotonic,
      () => clock.system,
    ),
  }
  const manager = ApiManager.resetInstance(env)!
  manager.baseUrl('https://api.example.test')
  return { manager, requests, logs, clock, token }
}
