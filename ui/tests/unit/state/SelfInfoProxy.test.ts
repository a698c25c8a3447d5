import { afterEach, describe, expect, it } from 'vitest'
import { setStateEnvironment } from '@/state/environment'
import { StorageKeys } from '@/state/keys'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { UserSettingInfoProxy } from '@/state/UserSettingInfoProxy'
import { INFO } from '../support/records'
import { fakeState } from '../support/stateEnvironment'

afterEach(() => setStateEnvironment(undefined))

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
