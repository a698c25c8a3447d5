import { Subject } from 'rxjs'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { RuleRepository } from '@/features/connection/RuleRepository'
import { RuleSource } from '@/features/connection/rules/RuleSource'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { ConfigProxy } from '@/state/ConfigProxy'
import { StorageKeys } from '@/state/keys'
import { apiConfig, BUILT_IN_RULES, connectionWorld } from '../../../support/connectionWorld'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

const OUT = 'http://svc/rules/out.yaml'

/** The "out" source with the service's configuration stored (or not) and last run's file (or not). */
function outSource(options: { config?: boolean; lastRun?: { url: string; path: string; exists: boolean } } = {}) {
  const app: Record<string, unknown> = { machineCode: 'm', vpnMode: 'rule' }
  if (options.lastRun)
    Object.assign(app, { lastSuccessOutRuleUrl: options.lastRun.url, lastSuccessOutRulePath: options.lastRun.path })
  const entries: Record<string, string> = { [StorageKeys.appInfo]: JSON.stringify(app) }
  if (options.config ?? true) entries[StorageKeys.apiConfig] = JSON.stringify(apiConfig())
  const world = connectionWorld({ entries })
  if (options.lastRun?.exists) world.files.add(options.lastRun.path)
  world.start()
  const source = RuleRepository.getInstance().sources.out as RuleSource
  const paths: unknown[] = []
  source.on('RulePathChanged', (path) => paths.push(path))
  return { ...world, source, paths }
}

describe('a rule source', () => {
  it('downloads the address of the API configuration, checks it and remembers it', async () => {
    const world = outSource()
    expect(await world.source.start()).toBe(true)
    await vi.advanceTimersByTimeAsync(0)
    expect(world.outside.downloadRule).toHaveBeenCalledWith(OUT)
    expect(world.outside.isRuleValid).toHaveBeenCalledWith('/data/download/file/out.yaml')
    expect(world.paths).toEqual(['/data/download/file/out.yaml'])
    const app = AppInfoProxy.getInstance()
    expect([app.getLastSuccessRuleUrl('Out'), app.getLastSuccessRulePath('Out')]).toEqual([
      OUT,
      '/data/download/file/out.yaml',
    ])
    expect(await world.source.start()).toBe(false)
  })

  it('tries an invalid file three times, 8 s apart, removing it from the cache each time', async () => {
    const world = outSource({ lastRun: { url: 'http://svc/old.yaml', path: '/cache/old.yaml', exists: true } })
    world.outside.isRuleValid.mockResolvedValue(false)
    await world.source.start()
    await vi.advanceTimersByTimeAsync(0)
    expect(world.outside.downloadRule).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(7_999)
    expect(world.outside.downloadRule).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(world.outside.downloadRule).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(8_000)
    await vi.advanceTimersByTimeAsync(60_000)
    expect(world.outside.downloadRule).toHaveBeenCalledTimes(3)
    expect(world.outside.removeDownload).toHaveBeenCalledTimes(3)
    expect(world.logs.filter((l) => l.level === 'e').map((l) => l.text)).toEqual(
      [0, 1, 2].map((n) => `Load failed. Retry time: ${n}, url: ${OUT}`),
    )
    expect(world.source.getPath()).toBe('/cache/old.yaml')
  })

  it('fails an invalid file with RULE_INVALID', async () => {
    const world = outSource()
    world.outside.isRuleValid.mockResolvedValue(false)
    const e = vi.spyOn(world.outside.logger, 'e')
    await world.source.start()
    await vi.advanceTimersByTimeAsync(0)
    expect(e.mock.calls[0]![1]).toMatchObject({ code: ApiErrorCode.RULE_INVALID })
  })

  it('uses the installation file, without a download, for the built-in address', async () => {
    const world = outSource({
      config: false,
      lastRun: { url: 'http://svc/old.yaml', path: '/cache/old.yaml', exists: true },
    })
    await world.source.start()
    expect(world.source.getPath()).toBe('/cache/old.yaml')
    ConfigProxy.getInstance().setData(apiConfig({ rule: { ...BUILT_IN_RULES.rule } }))
    await vi.advanceTimersByTimeAsync(0)
    expect(world.source.getPath()).toBeUndefined()
    expect(world.outside.downloadRule).not.toHaveBeenCalled()
  })

  it.each([
    ['a file still there is used at once, and not downloaded again', true, '/cache/out.yaml'],
    ['a file that disappeared is forgotten and downloaded again', false, '/data/download/file/out.yaml'],
  ])('%s', async (_name, exists, path) => {
    const world = outSource({ lastRun: { url: OUT, path: '/cache/out.yaml', exists } })
    await world.source.start()
    await vi.advanceTimersByTimeAsync(0)
    expect(world.source.getPath()).toBe(path)
    expect(world.outside.downloadRule).toHaveBeenCalledTimes(exists ? 0 : 1)
  })

  it('drops a running load when the address changes', async () => {
    const world = outSource()
    const first = new Subject<string>()
    world.outside.downloadRule.mockReturnValueOnce(first)
    await world.source.start()
    ConfigProxy.getInstance().setData(apiConfig({ rule: { ...BUILT_IN_RULES.rule, out: 'http://svc/new.yaml' } }))
    await vi.advanceTimersByTimeAsync(0)
    expect(first.observed).toBe(false)
    expect(world.source.getPath()).toBe('/data/download/file/new.yaml')
  })
})
