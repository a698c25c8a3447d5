import { afterEach, describe, expect, it } from 'vitest'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { AppSettingInfoProxy } from '@/state/AppSettingInfoProxy'
import { ConfigProxy } from '@/state/ConfigProxy'
import { setStateEnvironment } from '@/state/environment'
import { StorageKeys } from '@/state/keys'
import { createMachineCode, MACHINE_CODE_ALPHABET } from '@/state/MachineCode'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { ServerConfigProxy } from '@/state/ServerConfigProxy'
import { ServersProxy } from '@/state/ServersProxy'
import { UserSettingInfoProxy } from '@/state/UserSettingInfoProxy'
import type { ServersBean } from '@/api/beans/hall'
import { fakeState } from '../support/stateEnvironment'

afterEach(() => setStateEnvironment(undefined))

const INFO = {
  user_id: 7,
  account: 'a',
  uuid: 'secret-uuid',
  node_class: 1,
  node_group: 0,
  expire_time_v2: -1,
  u: 1,
  d: 2,
  transfer_enable: 3,
  is_bind_parent: false,
  billing_type: 0 as const,
  set_password: true,
  is_guest: false,
  is_black: false,
}
const SERVERS: ServersBean = {
  test_url: 'http://t',
  nodes: [{ id: 1, node_status: 2, delay: [1, 2], name: 'n', type: 'socks5', server: 's', port: 1 }],
  labels: [],
  filters: [],
}

describe('machine code', () => {
  it('picks each character by a random byte masked to 6 bits', () => {
    const bytes = Uint8Array.from({ length: 21 }, (_, i) => i * 13 + 64)
    const code = createMachineCode(bytes)
    expect(code).toHaveLength(21)
    expect([...code].every((c, i) => c === MACHINE_CODE_ALPHABET[(i * 13 + 64) & 63])).toBe(true)
    expect(createMachineCode(new Uint8Array(21).fill(255))).toBe('t'.repeat(21))
    expect(() => createMachineCode(new Uint8Array(20))).toThrow()
  })
})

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
    ['a server of the wrong shape', JSON.stringify({ machineCode: 'old', vpnServer: { labelCode: 1 } })],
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

describe('user entries', () => {
  it('splits the old user entry into token and user, then removes it', () => {
    const { store, json } = fakeState({ [StorageKeys.oldSelfInfo]: JSON.stringify({ token: 't1', info: INFO }) })
    const proxy = SelfInfoProxy.getInstance()
    expect(proxy.getToken()).toBe('t1')
    expect(proxy.getInfo()).toEqual(INFO)
    expect(store.get(StorageKeys.token)).toBe('t1')
    expect(json(StorageKeys.selfUserInfo)).toEqual(INFO)
    expect(store.has(StorageKeys.oldSelfInfo)).toBe(false)
  })

  it.each([
    [
      'invalid',
      JSON.stringify({ token: 5, info: { uuid: 'secret-uuid' } }),
      {
        level: 'w',
        text: 'Local kv invalid, k: data_center_self_info, v: {"token":"******","info":{"uuid":"******"}}',
      },
    ],
    ['not JSON', 'x{', { level: 'e', text: 'SelfInfoProxy migration parse SelfInfoBean failed' }],
  ])('removes an old user entry that is %s, logging it without secrets', (_name, stored, log) => {
    const { store, logs } = fakeState({ [StorageKeys.oldSelfInfo]: stored, [StorageKeys.token]: 'kept' })
    expect(SelfInfoProxy.getInstance().getToken()).toBe('kept')
    expect(logs).toEqual([log])
    expect(store.has(StorageKeys.oldSelfInfo)).toBe(false)
  })

  it('announces a changed user only and clears both entries', () => {
    const { store } = fakeState()
    const proxy = SelfInfoProxy.getInstance()
    const seen: unknown[] = []
    proxy.on('SelfInfoChanged', (info) => seen.push(info?.account))
    proxy.setToken('t')
    proxy.setInfo({ ...INFO })
    proxy.setInfo({ ...INFO })
    proxy.clear()
    expect(seen).toEqual(['a', undefined])
    expect(store.size).toBe(0)
  })

  it('writes per-user settings only while a user is open', () => {
    const { store, json } = fakeState({
      [StorageKeys.userSettingInfo(7)]: JSON.stringify({ lastShowBuyVipActivityTime: 5 }),
    })
    const proxy = UserSettingInfoProxy.getInstance()
    proxy.setInviteActivityRuleShowed(true)
    expect(store.size).toBe(1)
    proxy.open(7)
    expect([proxy.getLastShowBuyVipActivityTime(), proxy.isInviteActivityRuleShowed()]).toEqual([5, false])
    proxy.setInviteActivityRuleShowed(true)
    expect(json(StorageKeys.userSettingInfo(7))).toEqual({
      lastShowBuyVipActivityTime: 5,
      isInviteActivityRuleShowed: true,
    })
    proxy.close()
    expect(proxy.getLastShowBuyVipActivityTime()).toBe(0)
  })
})

describe('service records', () => {
  it('announces an equal server list again only when forced, without writing it', () => {
    const { store } = fakeState()
    const proxy = ServersProxy.getInstance()
    const seen: number[] = []
    proxy.on('ServersChanged', (s) => seen.push(s?.nodes.length ?? -1))
    proxy.setData(structuredClone(SERVERS))
    store.delete(StorageKeys.servers)
    proxy.setData(structuredClone(SERVERS))
    proxy.setData(structuredClone(SERVERS), true)
    expect(store.has(StorageKeys.servers)).toBe(false)
    proxy.setData(undefined)
    expect(seen).toEqual([1, 1, -1])
  })

  it('tells node changes of the account apart', () => {
    fakeState()
    const proxy = AccountInfoProxy.getInstance()
    const seen: string[] = []
    proxy.on('AccountInfoChanged', () => seen.push('account'))
    proxy.on('NodeInfoChanged', ({ old, newer }) => seen.push(`node ${old.node_class}->${newer.node_class}`))
    const account = AccountInfoProxy.fromInfo(INFO)
    proxy.setData(account)
    proxy.setData({ ...account, u: 9 })
    proxy.setData({ ...account, node_class: 2 })
    proxy.setData({ ...account, node_class: 2 })
    expect(seen).toEqual(['account', 'account', 'account', 'node 1->2'])
  })

  it('falls back to the built-in server configuration without writing it', () => {
    const builtIn = { data: { apiServer: 'https://api.example.test', officialWebsite: 'https://w' } }
    const { store } = fakeState({}, { config: { serverConfig: builtIn } })
    expect(ServerConfigProxy.getInstance().getData()).toEqual(builtIn)
    expect(store.size).toBe(0)
  })

  it('drops an incomplete API configuration', () => {
    const { store } = fakeState({ [StorageKeys.apiConfig]: JSON.stringify({ is_email_register: true }) })
    expect(ConfigProxy.getInstance().getData()).toBeUndefined()
    expect(store.size).toBe(0)
  })

  it('resets TUN to what the terminal allows', () => {
    const { json } = fakeState(
      { [StorageKeys.appSettingInfo]: JSON.stringify({ enableTun: true, isGrantedTunPermission: false }) },
      { windows: true },
    )
    const proxy = AppSettingInfoProxy.getInstance()
    const seen: boolean[] = []
    proxy.on('EnableTunChanged', (on) => seen.push(on))
    proxy.resetTun()
    expect(json(StorageKeys.appSettingInfo)).toEqual({ enableTun: false, isGrantedTunPermission: true })
    expect(seen).toEqual([false])
  })
})
