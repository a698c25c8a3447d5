import { describe, expect, it } from 'vitest'
import type { Label, ServerNode } from '@/features/connection/servers/serverLabels'
import { GENERIC_FLAG, flagOf } from '@/features/connection/views/serverList/nodeFlags'
import { buildFilters, chooseLabel, nodeTap } from '@/features/connection/views/serverList/serverListModel'
import { NodeStatus } from '@/records/enums'

const node = (name: string, extra: Partial<ServerNode> = {}): ServerNode => ({
  displayName: name,
  name,
  status: NodeStatus.AVAILABLE,
  ...extra,
})
const auto = node('PROXY-url-test', { displayName: 'Auto Select' })
const hk = node('HK 01', { nationName: 'hk' })
const jp = node('JP 02', { nationName: 'JP' })
const vip = node('US VIP', { nationName: 'us', status: NodeStatus.LOCK, icon: 'https://cdn.example/us.png' })

const none: Label = {
  code: 'none',
  name: 'Do not select tags',
  filters: [
    { id: 1, name: 'All nodes', nodes: [auto, hk, jp, vip] },
    { id: 2, name: 'Asia', nodes: [hk, jp] },
  ],
}
const netflix: Label = { code: 'netflix', name: 'Netflix', filters: [{ id: 1, name: 'All nodes', nodes: [hk, vip] }] }
const labels = [none, netflix]

describe('chooseLabel', () => {
  it.each([
    ['jumping', 'none', 'netflix', 'netflix'],
    ['jumping', 'netflix', undefined, 'netflix'],
    ['jumping', 'gone', undefined, 'none'],
    ['staying', 'none', 'netflix', 'none'],
    ['staying', 'gone', 'netflix', 'netflix'],
    ['staying', undefined, undefined, 'none'],
  ] as const)('%s with %s chosen and %s active: %s', (how, chosen, active, expected) => {
    expect(chooseLabel(labels, how, chosen, active)?.code).toBe(expected)
  })

  it('falls back to the first label without "none", and to nothing without labels', () => {
    expect(chooseLabel([netflix], 'jumping', undefined, undefined)).toBe(netflix)
    expect(chooseLabel([], 'staying', 'none', undefined)).toBeUndefined()
  })
})

describe('buildFilters', () => {
  it('keeps the filter selected before and marks the active node', () => {
    const filters = buildFilters(none, 2, { label: none, node: hk })
    expect(filters.map((f) => [f.id, f.selected])).toEqual([
      [1, false],
      [2, true],
    ])
    const rows = filters[0]!.nodes.map((n) => [n.proxy.name, n.selected, n.isGroup])
    expect(rows).toEqual([
      ['PROXY-url-test', false, true],
      ['HK 01', true, false],
      ['JP 02', false, false],
      ['US VIP', false, false],
    ])
  })

  it('selects all nodes when the filter selected before is gone, and marks nothing of another label', () => {
    const filters = buildFilters(netflix, 2, { label: none, node: hk })
    expect(filters.map((f) => f.selected)).toEqual([true])
    expect(filters[0]!.nodes.some((n) => n.selected)).toBe(false)
  })

  it("draws the node's own picture, else its region's flag; an upper-case or unknown region gets the generic flag", () => {
    const [all] = buildFilters(none, undefined, undefined)
    const icons = Object.fromEntries(all!.nodes.map((n) => [n.proxy.name, n.icon]))
    expect(icons).toEqual({
      'PROXY-url-test': undefined,
      'HK 01': flagOf('hk'),
      'JP 02': GENERIC_FLAG,
      'US VIP': 'https://cdn.example/us.png',
    })
    expect(icons['HK 01']).not.toBe(GENERIC_FLAG)
    expect(flagOf('zz')).toBe(GENERIC_FLAG)
    expect(flagOf(undefined)).toBe(GENERIC_FLAG)
  })
})

describe('nodeTap', () => {
  it.each([
    ['the chosen server, signed out', 'none', hk, false, 'back'],
    ['another node, signed out', 'none', jp, false, 'login'],
    ['a locked node', 'none', vip, true, 'vip'],
    ['the same node under another label', 'netflix', hk, true, 'select'],
  ] as const)('%s: %s', (_, labelCode, tapped, loggedIn, expected) => {
    expect(nodeTap(labelCode, tapped, { labelCode: 'none', proxyName: 'HK 01' }, loggedIn)).toBe(expected)
  })
})
