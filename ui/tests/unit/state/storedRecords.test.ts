import { afterEach, describe, expect, it } from 'vitest'
import { boolean, storedObject, withDefault } from '@/lib/schema'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { AppSettingInfoProxy } from '@/state/AppSettingInfoProxy'
import { setStateEnvironment } from '@/state/environment'
import { StorageKeys } from '@/state/keys'
import { UserSettingInfoProxy } from '@/state/UserSettingInfoProxy'
import { fakeState } from '../support/stateEnvironment'

afterEach(() => setStateEnvironment(undefined))

const tunSettings = () => {
  const proxy = AppSettingInfoProxy.getInstance()
  return { enableTun: proxy.getEnableTun(), granted: proxy.isGrantedTunPermission() }
}

// An entry written by a version that did not have some field yet: what the
// user stored stays, the missing field reads as its default, nothing is dropped.
describe('an entry from before a field was added', () => {
  it.each([
    {
      name: 'the TUN settings without the permission flag',
      key: StorageKeys.appSettingInfo,
      stored: { enableTun: true },
      read: tunSettings,
      expected: { enableTun: true, granted: false },
    },
    {
      name: 'the TUN settings without the switch',
      key: StorageKeys.appSettingInfo,
      stored: { isGrantedTunPermission: true },
      read: tunSettings,
      expected: { enableTun: false, granted: true },
    },
    {
      name: 'the app state with a chosen server that lacks a part',
      key: StorageKeys.appInfo,
      stored: { machineCode: 'kept', route: 1, vpnServer: { labelCode: 'HK' } },
      read: () => {
        const proxy = AppInfoProxy.getInstance()
        return { machineCode: proxy.getMachineCode(), route: proxy.getRoute(), server: proxy.getVpnServer() }
      },
      expected: { machineCode: 'kept', route: 1, server: { labelCode: 'HK', proxyName: '' } },
    },
    {
      name: "a user's settings with one flag",
      key: StorageKeys.userSettingInfo(7),
      stored: { isInviteActivityRuleShowed: true },
      read: () => {
        const settings = UserSettingInfoProxy.getInstance()
        settings.open(7)
        return { shown: settings.isInviteActivityRuleShowed(), last: settings.getLastShowBuyVipActivityTime() }
      },
      expected: { shown: true, last: 0 },
    },
  ])('keeps $name', ({ key, stored, read, expected }) => {
    const { logs, store } = fakeState({ [key]: JSON.stringify(stored) })
    expect(read()).toEqual(expected)
    expect(logs.filter((l) => l.level !== 'i')).toEqual([])
    expect(store.has(key)).toBe(true)
  })

  it('gives a default that depends on the machine when it is read', () => {
    fakeState({ [StorageKeys.appSettingInfo]: JSON.stringify({ enableTun: true }) }, { windows: true })
    expect(AppSettingInfoProxy.getInstance().isGrantedTunPermission()).toBe(true)
  })

  it('refuses, at compile time, a stored field that has no default', () => {
    // @ts-expect-error: a plain field would make every entry written before it fail its checks
    storedObject({ enableTun: withDefault(boolean, false), added: boolean })
  })
})
