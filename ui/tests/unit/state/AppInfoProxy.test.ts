import { afterEach, describe, expect, it } from 'vitest'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { setStateEnvironment } from '@/state/environment'
import { StorageKeys } from '@/state/keys'
import { fakeState } from '../support/stateEnvironment'

afterEach(() => setStateEnvironment(undefined))

describe('app state', () => {
  it('starts from defaults with a new machine code, written at once', () => {
    const { json } = fakeState()
    const proxy = AppInfoProxy.getInstance()
    expect(json(StorageKeys.appInfo)).toEqual({
      vpnMode: 'global',
      machineCode: proxy.getMachineCode(),
      route: 0,
      enhancedMode: 'fake-ip',
      lastShowStatementTime: 0,
    })
    expect(proxy.getMachineCode()).toMatch(/^[A-Za-z0-9_-]{21}$/)
  })

  it.each([
    ['a route of 5', JSON.stringify({ route: 5, machineCode: 'old' })],
    ['a text that is not JSON', '{route'],
  ])('drops an entry with %s, logs it and starts over', (_name, stored) => {
    const { logs, json } = fakeState({ [StorageKeys.appInfo]: stored })
    const proxy = AppInfoProxy.getInstance()
    expect(logs.filter((l) => l.level === 'w')).toEqual([
      { level: 'w', text: expect.stringMatching(/^Local kv invalid, k: data_center_app_info, v: /) },
    ])
    expect(proxy.getRoute()).toBe(0)
    expect(proxy.getMachineCode()).not.toBe('old')
    expect((json(StorageKeys.appInfo) as { machineCode: string }).machineCode).toBe(proxy.getMachineCode())
  })

  it('logs an entry that is not JSON as a parse failure', () => {
    const { logs } = fakeState({ [StorageKeys.appInfo]: 'nope' })
    AppInfoProxy.getInstance()
    expect(logs[0]).toEqual({ level: 'e', text: 'Parse AppInfoBean failed' })
  })

  it('gives a stored state without proxy mode the global mode and keeps unknown keys', () => {
    const { json } = fakeState({ [StorageKeys.appInfo]: JSON.stringify({ route: 1, machineCode: 'm', future: 1 }) })
    const proxy = AppInfoProxy.getInstance()
    expect(proxy.getVpnMode()).toBe('global')
    proxy.setEnhancedMode('')
    expect(json(StorageKeys.appInfo)).toMatchObject({ route: 1, machineCode: 'm', future: 1, enhancedMode: '' })
  })

  it('announces and writes only real changes', () => {
    const { store } = fakeState()
    const proxy = AppInfoProxy.getInstance()
    const events: unknown[] = []
    proxy.on('RouteChanged', (r) => events.push(['route', r]))
    proxy.on('VPNServerChanged', (s) => events.push(['server', s]))
    const before = store.get(StorageKeys.appInfo)
    proxy.setRoute(0)
    proxy.setVpnServer(undefined)
    expect(store.get(StorageKeys.appInfo)).toBe(before)
    proxy.setRoute(1)
    proxy.setVpnServer({ labelCode: 'none', proxyName: 'p' })
    proxy.setVpnServer({ labelCode: 'none', proxyName: 'p' })
    expect(events).toEqual([
      ['route', 1],
      ['server', { labelCode: 'none', proxyName: 'p' }],
    ])
  })

  it('keeps rule file pairs per kind', () => {
    fakeState()
    const proxy = AppInfoProxy.getInstance()
    proxy.setLastSuccessRule('BlackIn', 'https://r/in.yaml', 'file/x.yaml')
    expect([
      proxy.getLastSuccessRuleUrl('BlackIn'),
      proxy.getLastSuccessRulePath('BlackIn'),
      proxy.getLastSuccessRuleUrl('In'),
    ]).toEqual(['https://r/in.yaml', 'file/x.yaml', undefined])
  })
})
