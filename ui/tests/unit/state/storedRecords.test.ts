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

// A part of an entry that no longer reads (a copy of a service record whose schema changed, a
// nested record of the page's own gone wrong) goes alone: the rest of what the user stored stays.
describe('an entry with a nested part that no longer reads', () => {
  const appInfo = () => {
    const proxy = AppInfoProxy.getInstance()
    return {
      machineCode: proxy.getMachineCode(),
      route: proxy.getRoute(),
      server: proxy.getVpnServer(),
      shown: proxy.getLastNoticeShowed(),
    }
  }
  const base = { machineCode: 'kept', route: 1, vpnServer: { labelCode: 'HK', proxyName: 'hk1' } }
  const kept = { machineCode: 'kept', route: 1, server: { labelCode: 'HK', proxyName: 'hk1' }, shown: undefined }

  it.each([
    {
      name: 'a saved notice whose content is no text',
      stored: {
        ...base,
        lastNoticeShowed: { notice: { title: 'T', content: 5, notify_time: 1, popup: true }, time: 9 },
      },
      expected: { ...kept, shown: { time: 9 } },
      dropped: 'data_center_app_info.lastNoticeShowed.notice',
    },
    {
      name: 'a chosen server with a number for its label',
      stored: { ...base, vpnServer: { labelCode: 5, proxyName: 'hk1' } },
      expected: { ...kept, server: undefined },
      dropped: 'data_center_app_info.vpnServer',
    },
  ])('keeps the rest of the app state when $name', ({ stored, expected, dropped }) => {
    const { logs, store } = fakeState({ [StorageKeys.appInfo]: JSON.stringify(stored) })
    expect(appInfo()).toEqual(expected)
    expect(logs.filter((l) => l.level !== 'i').map((l) => l.text)).toEqual([
      `Local kv part invalid, dropped: ${dropped}`,
    ])
    expect(store.has(StorageKeys.appInfo)).toBe(true)
  })
})
