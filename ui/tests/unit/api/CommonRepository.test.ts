import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { firstValueFrom, of } from 'rxjs'
import type { ApiError } from '@/errors/ApiError'
import { ApiManager } from '@/api/ApiManager'
import { CommonRepository, type CommonEnvironment } from '@/api/CommonRepository'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { setStateEnvironment } from '@/state/environment'
import { ServerConfigProxy } from '@/state/ServerConfigProxy'
import { liveApi, startFakeService, type RunningService } from '../support/fakeService'
import { fakeState } from '../support/stateEnvironment'

let service: RunningService
let info: { endpoints: string; endpointKey: string; endpointIv: string; serverConfigUrls: string[] }
let urls: string[]
let env: CommonEnvironment & { toasts: unknown[]; downloads: unknown[][]; version: string }

beforeAll(async () => {
  service = await startFakeService()
}, 30_000)
afterAll(() => service.stop())
beforeEach(async () => {
  await service.control('POST', '/reset')
  info = await service.control('GET', '')
  urls = info.serverConfigUrls
  fakeState(
    {},
    {
      config: {
        endpointKey: info.endpointKey,
        endpointIv: info.endpointIv,
        serverConfig: { data: { apiServer: 'http://127.0.0.1:9', officialWebsite: '', endpoints: info.endpoints } },
      },
    },
  )
  liveApi(service.url)
  env = {
    toasts: [],
    downloads: [],
    version: '2.3.3',
    terminal: () => 'Linux',
    appVersion: () => env.version,
    localConfig: () => ({ endpointKey: info.endpointKey, endpointIv: info.endpointIv }),
    download: (...args) => {
      env.downloads.push(args)
      return of('/downloads/installer/x.bin')
    },
    open: async () => undefined,
    toastError: (error) => env.toasts.push(error),
    logger: { e: () => undefined },
  }
  CommonRepository.resetInstance(env)
})
afterEach(() => {
  CommonRepository.resetInstance()
  ApiManager.resetInstance()
  setStateEnvironment(undefined)
})

const tried = async () =>
  (
    await service.control<{ path: string; query: Record<string, string> }[]>('GET', '/journal?prefix=/server-config/')
  ).map((e) => e.path.split('/').pop())
const discover = (address?: string) => firstValueFrom(CommonRepository.getInstance().getServerConfigFromServer(address))

describe('server-configuration discovery', { timeout: 30_000 }, () => {
  it('starts after the last address that worked and goes round the list', async () => {
    AppInfoProxy.getInstance().setLastSuccessServerConfigUrl(urls[1])
    await service.control('POST', '/faults', [
      { path: '/server-config/backup', status: 500 },
      { path: '/server-config/spare', malformed: 'not-object' },
    ])
    const changed: string[] = []
    CommonRepository.getInstance().on('ServerConfigChanged', (c) => changed.push(c.data.apiServer))
    const config = await discover()
    expect(await tried()).toEqual(['backup', 'spare', 'primary'])
    expect(config.data.apiServer).toBe(service.url)
    expect(AppInfoProxy.getInstance().getLastSuccessServerConfigUrl()).toBe(urls[0])
    expect(ServerConfigProxy.getInstance().getStoredData()).toEqual(config)
    expect(changed).toEqual([service.url])
  })

  it('stamps each try with "t" and sends no common headers', async () => {
    await discover()
    const [entry] = await service.control<{ query: Record<string, string>; problems: string[] }[]>('GET', '/journal')
    expect(entry!.query.t).toMatch(/^\d+$/)
    expect(entry!.problems).toEqual([])
  })

  it('stops at an API address with a path, without trying further', async () => {
    await service.control('POST', '/faults', {
      path: '/server-config/primary',
      reply: { data: { apiServer: `${service.url}/api`, officialWebsite: '' } },
    })
    const error = (await discover().catch((e: ApiError) => e)) as ApiError
    expect([error.code, error.message]).toEqual([-5, 'Url path must be empty'])
    expect(await tried()).toEqual(['primary'])
  })

  it.each([
    ['an API address that is not a URL', 'api.example', -5, 'Not valid url string'],
    ['a record without an API address', '', -3, 'Response Format Error'],
  ])('fails on %s', async (_name, apiServer, code, message) => {
    await service.control('POST', '/faults', {
      path: '/server-config/*',
      reply: { data: { apiServer, officialWebsite: '' } },
    })
    const error = (await discover().catch((e: ApiError) => e)) as ApiError
    expect([error.code, error.message]).toEqual([code, message])
  })

  it('fails with the last error when every address fails, each tried once', async () => {
    await service.control('POST', '/faults', { path: '/server-config/*', status: 503 })
    const error = (await discover().catch((e: ApiError) => e)) as ApiError
    expect(error.code).toBe(0)
    expect(await tried()).toEqual(['primary', 'backup', 'spare'])
  })

  it('asks only a typed-in address', async () => {
    AppInfoProxy.getInstance().setLastSuccessServerConfigUrl(urls[2])
    await discover(urls[1])
    expect(await tried()).toEqual(['backup'])
  })

  it.each([
    ['no list at all', undefined, 'Empty endpoints'],
    ['a list of numbers', [1, 2], 'Wrong endpoints'],
    ['an empty list', [], 'IndexOutOfBounds. Index: 0, Size: 0'],
  ])('refuses %s', async (_name, list, message) => {
    const endpoints =
      list === undefined
        ? ''
        : (await service.control<{ endpoints: string }>('POST', '/encrypt', { urls: list })).endpoints
    fakeState({}, { config: { serverConfig: { data: { apiServer: service.url, officialWebsite: '', endpoints } } } })
    CommonRepository.resetInstance(env)
    expect(await discover().catch((e: ApiError) => [e.code, e.message])).toEqual([0, message])
  })

  it('falls back to the built-in list when every stored address fails', async () => {
    const dead = 'http://127.0.0.1:9/server-config/primary'
    const { endpoints } = await service.control<{ endpoints: string }>('POST', '/encrypt', { urls: [dead] })
    ServerConfigProxy.getInstance().setData({
      data: { apiServer: 'http://127.0.0.1:9', officialWebsite: '', endpoints },
    })
    AppInfoProxy.getInstance().setLastSuccessServerConfigUrl(dead)
    const config = await discover()
    expect(config.data.apiServer).toBe(service.url)
    expect(await tried()).toEqual(['primary'])
    expect(AppInfoProxy.getInstance().getLastSuccessServerConfigUrl()).toBe(urls[0])
    expect(ServerConfigProxy.getInstance().getStoredData()).toEqual(config)
  })

  it('tries a stored list that is the built-in one only once', async () => {
    ServerConfigProxy.getInstance().setData({
      data: { apiServer: service.url, officialWebsite: '', endpoints: info.endpoints },
    })
    await service.control('POST', '/faults', { path: '/server-config/*', status: 503 })
    expect(((await discover().catch((e: ApiError) => e)) as ApiError).code).toBe(0)
    expect(await tried()).toEqual(['primary', 'backup', 'spare'])
  })

  it('uses the list deciphered ahead, and deciphers a list stored after it anew', async () => {
    CommonRepository.getInstance().prepareDiscovery()
    await discover()
    expect(await tried()).toEqual(['primary'])
    const { endpoints } = await service.control<{ endpoints: string }>('POST', '/encrypt', { urls: [urls[2]] })
    ServerConfigProxy.getInstance().setData({ data: { apiServer: service.url, officialWebsite: '', endpoints } })
    await service.control('POST', '/reset')
    await discover()
    expect(await tried()).toEqual(['spare'])
  })

  it('fails a discovery whose list could not be deciphered ahead, with the reason', async () => {
    env.localConfig = () => ({ endpointKey: 'short', endpointIv: info.endpointIv })
    CommonRepository.getInstance().prepareDiscovery()
    expect(await discover().catch((e: ApiError) => [e.code, e.message])).toEqual([
      0,
      'The endpoint key must be 16 ASCII characters',
    ])
  })

  it('prefers the stored list to the built-in one', async () => {
    const { endpoints } = await service.control<{ endpoints: string }>('POST', '/encrypt', { urls: [urls[2]] })
    ServerConfigProxy.getInstance().setData({ data: { apiServer: service.url, officialWebsite: '', endpoints } })
    await discover()
    expect(await tried()).toEqual(['spare'])
  })
})

describe('version check', { timeout: 30_000 }, () => {
  const version = (versionName: string) => ({
    versionName,
    must: false,
    downloadUrls: [`${service.url}/files/x?sha256=ab`],
    content: 'c',
  })

  it.each([
    ['2.3.10', true],
    ['2.3.3', false],
    ['2.3.2', false],
  ])('offers %s to 2.3.3: %s', async (name, offered) => {
    await service.control('PATCH', '/world', {
      serverConfig: { version: { linux: version(name), windows: version('9.9.9') } },
    })
    const found = await firstValueFrom(CommonRepository.getInstance().checkVersion())
    expect(found?.versionName).toBe(offered ? name : undefined)
    expect(ApiManager.getInstance().getBaseUrl()).toBe(service.url)
  })

  it('goes on with the stored configuration when discovery fails, and says so', async () => {
    await service.control('POST', '/faults', { path: '/server-config/*', status: 500 })
    expect(await firstValueFrom(CommonRepository.getInstance().checkVersion())).toBeUndefined()
    expect(env.toasts).toHaveLength(1)
    expect(ApiManager.getInstance().getBaseUrl()).toBe('http://127.0.0.1:9')
  })
})

describe('base calls', { timeout: 30_000 }, () => {
  it('downloads an installer only with its SHA-256', async () => {
    const repository = CommonRepository.getInstance()
    await expect(firstValueFrom(repository.downloadApp('https://d.example.test/setup.bin'))).rejects.toMatchObject({
      code: 0,
    })
    expect(await firstValueFrom(repository.downloadApp('https://d.example.test/setup.bin?sha256=ab12'))).toBe(
      '/downloads/installer/x.bin',
    )
    expect(env.downloads).toEqual([
      ['https://d.example.test/setup.bin?sha256=ab12', 'ab12', 6, false, undefined, undefined],
    ])
  })

  it('asks mirrors with HEAD and takes any ok status', async () => {
    const files = await service.control<{ name: string; url: string }[]>('GET', '/files')
    const installer = files.find((f) => f.name.startsWith('installer/'))!
    await firstValueFrom(CommonRepository.getInstance().httpHead(installer.url), { defaultValue: undefined })
    await expect(
      firstValueFrom(CommonRepository.getInstance().httpHead(`${service.url}/files/none`)),
    ).rejects.toMatchObject({ code: 0 })
    const heads = await service.control<{ method: string; problems: string[] }[]>('GET', '/journal?method=HEAD')
    expect(heads.map((e) => e.problems)).toEqual([[], []])
  })

  it('stores a changed API configuration and keeps the stored one first', async () => {
    const repository = CommonRepository.getInstance()
    const changes: number[] = []
    repository.on('ApiConfigChanged', (c) => changes.push(c.min_withdraw_amount))
    const starts: string[] = []
    repository.addConfigReadyStarter(() => starts.push('loaders'))
    await firstValueFrom(repository.checkConfig())
    await service.control('PATCH', '/world', { apiConfig: { min_withdraw_amount: 99 } })
    const used = await firstValueFrom(repository.checkConfig())
    expect(used.min_withdraw_amount).toBe(10)
    // The changed configuration is stored in the background, after the stored one was used.
    await vi.waitFor(
      () => {
        expect(changes).toEqual([10, 99])
        expect(starts).toEqual(['loaders', 'loaders'])
      },
      { timeout: 20_000 },
    )
  })
})
