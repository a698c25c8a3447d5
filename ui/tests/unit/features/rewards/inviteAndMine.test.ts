import { describe, expect, it } from 'vitest'
import { resolveInviteActivity } from '@/features/rewards/invite/inviteActivity'
import { mineTitle, showsTraffic } from '@/features/rewards/mine/mineHeader'
import { BillingType } from '@/records/enums'

const plans = [
  { product_id: 101, name: 'Month' },
  { product_id: 102, name: 'Year' },
]

describe('the invitation activity as shown', () => {
  it.each([
    {
      name: 'keeps the activity order and drops a target no longer sold',
      activity: {
        status: true,
        content: [
          { target: 102, desc: '+7 days' },
          { target: 999, desc: 'gone' },
          { target: 101, desc: '+3 days' },
        ],
      },
      content: [
        { planName: 'Year', desc: '+7 days' },
        { planName: 'Month', desc: '+3 days' },
      ],
    },
    {
      name: 'an activity that is off has no rows',
      activity: { status: false, content: [{ target: 101, desc: 'x' }] },
      content: [],
    },
    { name: 'an activity without content has no rows', activity: { status: true }, content: [] },
  ])('$name', ({ activity, content }) => {
    expect(resolveInviteActivity(activity, plans)).toEqual({ status: activity.status, content })
  })
})

describe('the Mine tab header', () => {
  it.each([
    [{ account: 'g1', is_guest: true, email: 'x@y.z' }, 'Guest g1'],
    [{ account: 'a', email: 'a@b.c', phone: '138' }, 'a@b.c'],
    [{ account: 'a', email: null, phone: '138' }, '138'],
    [{ account: 'a' }, undefined],
  ])('%j shows %j', (user, title) => expect(mineTitle(user, 'Guest ')).toBe(title))

  it.each([
    [BillingType.TRAFFIC, BillingType.TIME, true],
    [BillingType.TIME, BillingType.TRAFFIC, false],
    [undefined, BillingType.TABP, true],
    [undefined, undefined, false],
  ])('account billing %s, configured %s: traffic row %s', (account, config, shown) =>
    expect(showsTraffic(account, config)).toBe(shown),
  )
})
