import { afterEach, describe, expect, it } from 'vitest'
import type { ServersBean } from '@/records/hall'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import { AppSettingInfoProxy } from '@/state/AppSettingInfoProxy'
import { ConfigProxy } from '@/state/ConfigProxy'
import { setStateEnvironment } from '@/state/environment'
import { StorageKeys } from '@/state/keys'
import { ServerConfigProxy } from '@/state/ServerConfigProxy'
import { ServersProxy } from '@/state/ServersProxy'
import { INFO } from '../support/records'
import { fakeState } from '../support/stateEnvironment'

afterEach(() => setStateEnvironment(undefined))

const SERVERS: ServersBean = {
  test_url: 'http://t',
  nodes: [{ id: 1, node_status: 2, delay: [1, 2], name: 'n', type: 'socks5', server: 's', port: 1 }],
  labels: [],
  filters: [],
}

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

  // Reset touches the TUN switch and the permission only; whatever else the record holds stays.
  it.each([
    { windows: true, granted: true },
    { windows: false, granted: false },
  ])('resets TUN to what the terminal allows (windows: $windows)', ({ windows, granted }) => {
    const stored = { enableTun: true, isGrantedTunPermission: !granted }
    const { json } = fakeState({ [StorageKeys.appSettingInfo]: JSON.stringify(stored) }, { windows })
    const proxy = AppSettingInfoProxy.getInstance()
    // Written once so that the entry holds every field the record has, defaults included.
    proxy.setGrantedTunPermission(!granted)
    const before = json(StorageKeys.appSettingInfo) as Record<string, unknown>
    const seen: boolean[] = []
    proxy.on('EnableTunChanged', (on) => seen.push(on))
    proxy.resetTun()
    expect(json(StorageKeys.appSettingInfo)).toEqual({ ...before, enableTun: false, isGrantedTunPermission: granted })
    expect(proxy.getEnableTun()).toBe(false)
    expect(proxy.isGrantedTunPermission()).toBe(granted)
    expect(seen).toEqual([false])
  })
})
