import { afterEach, describe, expect, it } from 'vitest'
import { lastValueFrom, type Observable } from 'rxjs'
import { ApiManager } from '@/api/ApiManager'
import { SelfRepository } from '@/features/account/SelfRepository'
import type { InfoBean } from '@/records/user'
import { setStateEnvironment } from '@/state/environment'
import { StorageKeys } from '@/state/keys'
import { fakeApi } from '../../support/apiEnvironment'
import { fakeState } from '../../support/stateEnvironment'

afterEach(() => {
  ApiManager.resetInstance()
  setStateEnvironment(undefined)
})

const ALICE: InfoBean = {
  user_id: 1001,
  account: 'alice',
  email: 'alice@example.com',
  uuid: 'u-1',
  node_class: 1,
  node_group: 0,
  expire_time_v2: -1,
  u: 0,
  d: 0,
  transfer_enable: 0,
  is_bind_parent: false,
  billing_type: 0,
  set_password: false,
  is_guest: true,
  is_black: false,
}

const done = (stream: Observable<unknown>) => lastValueFrom(stream, { defaultValue: undefined })

describe('SelfRepository', () => {
  it.each([
    [
      'setPassword',
      (r: SelfRepository) => r.setPassword('secret1'),
      '/api/user/setPassword',
      { password: 'secret1' },
      { set_password: true },
    ],
    [
      'bindEmail',
      (r: SelfRepository) => r.bindEmail('new@example.com', 'secret1', '123456'),
      '/api/user/bindEmail',
      { email: 'new@example.com', password: 'secret1', verify_code: '123456' },
      { email: 'new@example.com' },
    ],
    [
      'bindPhone',
      (r: SelfRepository) => r.bindPhone('13900000001', 'secret1', '123456'),
      '/api/user/bindPhone',
      { phone: '13900000001', password: 'secret1', verify_code: '123456' },
      { phone: '13900000001' },
    ],
    [
      'bindInviteCode',
      (r: SelfRepository) => r.bindInviteCode('ALICE1'),
      '/api/user/invite/bind',
      { invite_code: 'ALICE1' },
      { is_bind_parent: true },
    ],
  ])('%s sends its fields and then marks the stored user', async (_name, call, path, fields, change) => {
    for (const answer of ['ok', 'refused', 'nobody stored'] as const) {
      const state = fakeState(answer === 'nobody stored' ? {} : { [StorageKeys.selfUserInfo]: JSON.stringify(ALICE) })
      const { requests } = fakeApi(() => ({ data: answer === 'refused' ? { ret: 0, msg: 'no' } : { ret: 1 } }))
      await done(call(SelfRepository.getInstance())).catch(() => undefined)
      expect(requests.map((r) => [r.url, Object.fromEntries(new URLSearchParams(String(r.data)))])).toEqual([
        [path, fields],
      ])
      const stored = state.json(StorageKeys.selfUserInfo)
      expect(stored).toEqual({ ok: { ...ALICE, ...change }, refused: ALICE, 'nobody stored': null }[answer])
    }
  })

  it('stores the user read from the service and announces the change', async () => {
    fakeState()
    fakeApi(() => ({ data: { ret: 1, data: ALICE } }))
    const seen: unknown[] = []
    SelfRepository.getInstance().on('SelfInfoChanged', (info) => seen.push(info?.account))
    expect((await lastValueFrom(SelfRepository.getInstance().getSelfInfoFromServer())).account).toBe('alice')
    expect(SelfRepository.getInstance().getSelfInfoFromLocal()?.account).toBe('alice')
    expect(seen).toEqual(['alice'])
  })

  it('prefers the stored user to a request', async () => {
    fakeState({ [StorageKeys.selfUserInfo]: JSON.stringify(ALICE) })
    const { requests } = fakeApi()
    expect((await lastValueFrom(SelfRepository.getInstance().getSelfInfoPreferLocal())).user_id).toBe(1001)
    expect(requests).toEqual([])
  })

  it('sends the new and the old password to change it', async () => {
    fakeState()
    const { requests } = fakeApi()
    await done(SelfRepository.getInstance().updatePassword('new-one', 'old-one'))
    expect(String(requests[0]!.data)).toBe('new_password=new-one&old_password=old-one')
  })
})
