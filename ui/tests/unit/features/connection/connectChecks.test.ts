import { describe, expect, it } from 'vitest'
import { connectRefusal, serverChoiceRefusal } from '@/features/connection/connectChecks'
import { BillingType, NodeStatus } from '@/records/enums'
import type { AccountInfoBean } from '@/state/beans'

const NOW = 1_000_000
const plan = (billing_type: AccountInfoBean['billing_type'], timeLeft: boolean, trafficLeft: boolean) => ({
  node_class: 1,
  node_group: 0,
  expire_time_v2: timeLeft ? NOW + 1 : NOW,
  u: 50,
  d: 50,
  transfer_enable: trafficLeft ? 101 : 100,
  billing_type,
})

describe('the connect checks', () => {
  it.each([
    ['nobody signed in', false, undefined, { kind: 'login' }],
    ['no account record', true, undefined, { kind: 'toast', key: 'home_connect_error_account_info_null' }],
    ['a time plan with time left', true, plan(BillingType.TIME, true, false), undefined],
    [
      'a time plan without time',
      true,
      plan(BillingType.TIME, false, true),
      { kind: 'invalidPlan', key: 'home_connect_error_vip_expire' },
    ],
    ['a lifelong time plan', true, { ...plan(BillingType.TIME, false, false), expire_time_v2: -1 }, undefined],
    ['a traffic plan with traffic left', true, plan(BillingType.TRAFFIC, false, true), undefined],
    [
      'a traffic plan used up',
      true,
      plan(BillingType.TRAFFIC, true, false),
      { kind: 'invalidPlan', key: 'home_connect_error_traffic_over' },
    ],
    [
      'a combined plan out of both',
      true,
      plan(BillingType.TABP, false, false),
      { kind: 'invalidPlan', key: 'home_connect_error_vip_expire' },
    ],
    [
      'a combined plan out of traffic',
      true,
      plan(BillingType.TABP, true, false),
      { kind: 'invalidPlan', key: 'home_connect_error_traffic_over' },
    ],
  ] as const)('%s', (_name, signedIn, account, expected) => {
    expect(connectRefusal(signedIn, account, NOW)).toEqual(expected)
  })
})

// The server list and the tray's server menu both follow this rule.
describe('the server choice', () => {
  it.each([
    ['signed out, an open node', false, NodeStatus.AVAILABLE, { kind: 'login' }],
    ['signed out, a locked node: the sign-in first', false, NodeStatus.LOCK, { kind: 'login' }],
    ['signed in, a locked node', true, NodeStatus.LOCK, { kind: 'vip' }],
    ['signed in, an open node', true, NodeStatus.AVAILABLE, undefined],
    ['signed in, a node the service marks unavailable', true, NodeStatus.UNAVAILABLE, undefined],
  ] as const)('%s', (_name, signedIn, status, expected) => {
    expect(serverChoiceRefusal(signedIn, status)).toEqual(expected)
  })
})
