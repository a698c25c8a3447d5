import { afterEach, describe, expect, it } from 'vitest'
import { AppSettingInfoProxy } from '@/state/AppSettingInfoProxy'
import { setStateEnvironment } from '@/state/environment'
import { InstallService } from '@/state/InstallService'
import { StorageKeys } from '@/state/keys'
import { fakeState } from '../support/stateEnvironment'

afterEach(() => setStateEnvironment(undefined))

/** Folders as sets of names; every operation is recorded. */
function files(tree: Record<string, string[]>) {
  const ops: string[] = []
  return {
    ops,
    ports: {
      exists: async (path: string) => path in tree,
      readDir: async (path: string) => (tree[path] ?? []).map((name) => ({ name })),
      removeDir: async (path: string) => void ops.push(`remove ${path}`),
      copyDir: async (from: string, to: string) => void ops.push(`copy ${from} ${to}`),
      assetsDir: () => '/app/assets',
      installDir: () => '/data/install',
    },
  }
}

describe('install step', () => {
  it('does nothing when the installed version is the running one', async () => {
    fakeState({ [StorageKeys.installedVersion]: '2.3.3' })
    const { ops, ports } = files({ '/app/assets/install': ['a'] })
    const service = new InstallService(ports, () => '2.3.3')
    await service.install()
    expect(ops).toEqual([])
    expect(service.isFirstInstall()).toBe(false)
  })

  it.each([
    ['no install folder', {}, ['remove /data/install']],
    ['an empty install folder', { '/app/assets/install': [] }, ['remove /data/install']],
    [
      'an install folder with files',
      { '/app/assets/install': ['core.dat'] },
      ['remove /data/install', 'copy /app/assets/install /data/install'],
    ],
  ])('after an upgrade with %s empties the install folder and copies what there is', async (_name, tree, expected) => {
    const { store } = fakeState({
      [StorageKeys.installedVersion]: '2.3.2',
      [StorageKeys.appSettingInfo]: JSON.stringify({ enableTun: true, isGrantedTunPermission: true }),
    })
    const { ops, ports } = files(tree)
    await new InstallService(ports, () => '2.3.3').install()
    expect(ops).toEqual(expected)
    expect(store.get(StorageKeys.installedVersion)).toBe('2.3.3')
    expect(AppSettingInfoProxy.getInstance().getEnableTun()).toBe(false)
  })

  it('counts as first install only when no version was stored at start', async () => {
    const { store } = fakeState()
    const service = new InstallService(files({}).ports, () => '2.3.3')
    await service.install()
    expect(store.get(StorageKeys.installedVersion)).toBe('2.3.3')
    expect(service.isFirstInstall()).toBe(true)
    expect(new InstallService(files({}).ports, () => '2.3.3').isFirstInstall()).toBe(false)
  })

  it('stores nothing when the copy fails, so the next start tries again', async () => {
    const { store } = fakeState()
    const { ports } = files({ '/app/assets/install': ['a'] })
    ports.copyDir = async () => Promise.reject(new Error('disk full'))
    await expect(new InstallService(ports, () => '2.3.3').install()).rejects.toThrow('disk full')
    expect(store.has(StorageKeys.installedVersion)).toBe(false)
  })
})
