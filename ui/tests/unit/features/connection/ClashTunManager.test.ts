import { firstValueFrom } from 'rxjs'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SettingRepository } from '@/features/connection/SettingRepository'
import { ClashStateManager } from '@/features/connection/ClashStateManager'
import { ClashTunManager } from '@/features/connection/ClashTunManager'
import { Route } from '@/records/enums'
import { StorageKeys } from '@/state/keys'
import { connectionWorld, serverList } from '../../support/connectionWorld'

const done = <T>(stream: import('rxjs').Observable<T>) => firstValueFrom(stream, { defaultValue: undefined })

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

async function running(options: { windows?: boolean } = {}) {
  const world = connectionWorld({ ...options, entries: { [StorageKeys.servers]: JSON.stringify(serverList(Route.OUT)) } })
  world.start()
  await vi.advanceTimersByTimeAsync(0)
  await done(ClashStateManager.getInstance().startClash())
  // The connection looks at its new core until it runs; the counts below are the TUN check's reads.
  await vi.advanceTimersByTimeAsync(1000)
  world.native.getRunningConfig.mockClear()
  return { ...world, tun: ClashTunManager.getInstance(), settings: SettingRepository.getInstance() }
}

const tunSent = (world: Awaited<ReturnType<typeof running>>) =>
  world
    .sent()
    .slice(1)
    .map((s) => s.enableTun)

describe('switching TUN', () => {
  it('applies the flag to the core and stores it only after the core took it', async () => {
    const world = await running({ windows: true })
    world.native.updateConfig.mockRejectedValueOnce('refused')
    await expect(done(world.tun.setEnableTun(true))).rejects.toBe('refused')
    expect(world.settings.getEnableTun()).toBe(false)
    await done(world.tun.setEnableTun(true))
    expect(world.settings.getEnableTun()).toBe(true)
    expect(tunSent(world)).toEqual([true, true])
    expect(world.native.grantTunPermission).not.toHaveBeenCalled()
  })

  it('asks for the permission first where it is not granted, and stops and says why when that fails', async () => {
    const world = await running()
    world.native.grantTunPermission.mockRejectedValueOnce('pkexec is not installed')
    await expect(done(world.tun.setEnableTun(true))).rejects.toBe('pkexec is not installed')
    expect(world.outside.showError).toHaveBeenCalledWith('start_clash_tun_failed\npkexec is not installed')
    expect(world.settings.isGrantedTunPermission()).toBe(false)
    expect(tunSent(world)).toEqual([])
    await done(world.tun.setEnableTun(true))
    expect(world.settings.isGrantedTunPermission()).toBe(true)
    expect(world.native.restartCoreIfRunning).toHaveBeenCalledTimes(1)
    expect(tunSent(world)).toEqual([true])
  })
})

describe('the TUN check', () => {
  it.each([
    [true, 'start_clash_tun_failed_windows'],
    [false, 'start_clash_tun_failed'],
  ])('resets TUN about 1 s after the core ran without it (Windows: %s)', async (windows, text) => {
    const world = await running({ windows })
    world.settings.setGrantedTunPermission(true)
    world.native.getRunningConfig.mockResolvedValue({})
    await done(world.tun.setEnableTun(true))
    await vi.advanceTimersByTimeAsync(999)
    expect(world.native.getRunningConfig).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(world.settings.getEnableTun()).toBe(false)
    expect(world.settings.isGrantedTunPermission()).toBe(windows)
    expect(world.outside.showError).toHaveBeenCalledWith(text)
    expect(world.logs).toContainEqual({ level: 'e', text: 'ClashStartTunError.' })
    // The reset reaches the core too.
    expect(tunSent(world)).toEqual([true, false])
  })

  it('gives up after five failed reads, a second apart, without touching TUN', async () => {
    const world = await running({ windows: true })
    world.native.getRunningConfig.mockRejectedValue('Core not running')
    await done(world.tun.setEnableTun(true))
    await vi.advanceTimersByTimeAsync(10_000)
    expect(world.native.getRunningConfig).toHaveBeenCalledTimes(5)
    expect(world.settings.getEnableTun()).toBe(true)
    expect(world.logs).toContainEqual({ level: 'w', text: 'getRunningConfig failed' })
  })

  it('runs again on every start of the core, and not while it is stopped', async () => {
    const world = await running({ windows: true })
    await done(world.tun.setEnableTun(true))
    await vi.advanceTimersByTimeAsync(1000)
    expect(world.native.getRunningConfig).toHaveBeenCalledTimes(1)
    await done(ClashStateManager.getInstance().stopClash())
    world.tun.checkTun()
    await vi.advanceTimersByTimeAsync(2000)
    expect(world.native.getRunningConfig).toHaveBeenCalledTimes(1)
    // Started again, the core runs without TUN: the check finds it.
    world.native.getRunningConfig.mockResolvedValue({})
    await done(ClashStateManager.getInstance().startClash())
    await vi.advanceTimersByTimeAsync(1000)
    expect(world.settings.getEnableTun()).toBe(false)
  })
})

describe('resetting TUN from the settings', () => {
  it('applies TUN off to the core', async () => {
    const world = await running({ windows: true })
    await done(world.tun.setEnableTun(true))
    world.settings.resetTun()
    await vi.advanceTimersByTimeAsync(0)
    expect(tunSent(world)).toEqual([true, false])
  })
})
