import { describe, expect, it } from 'vitest'
import { usableServers } from '@/features/connection/servers/usableServers'
import { Route } from '@/records/enums'
import { node, serverList } from '../../../support/connectionWorld'

const listOf = (...nodes: unknown[]) => serverList(Route.OUT, { nodes: nodes as never })

describe('the usable part of the service list', () => {
  it.each([
    ['a port above 65535', node(2, 'B', { port: 70000 }), 'port 70000 is outside 1 to 65535'],
    ['port 0', node(2, 'B', { port: 0 }), 'port 0 is outside 1 to 65535'],
    ['a fractional port', node(2, 'B', { port: 80.5 }), 'port 80.5 is outside 1 to 65535'],
    ['a port given as text', { ...node(2, 'B'), port: '80' }, 'a field has the wrong kind'],
    ['no available flag', { ...node(2, 'B'), available: undefined }, 'available is missing'],
    ['a fractional id', node(2.5, 'B'), 'id 2.5 is not a whole number'],
    ['an empty name', node(2, ' '), 'the name is empty'],
    ['an empty address', node(2, 'B', { server: '' }), 'the type or address is empty'],
    ['a fractional alterId', node(2, 'B', { alterId: 1.5 }), 'alterId is not a whole number'],
    ['the name DIRECT', node(2, 'DIRECT'), 'the name is reserved by the core'],
    ['the name of the select group', node(2, 'PROXY'), 'the name is reserved by the core'],
    ['the name of the automatic group', node(2, 'PROXY-url-test'), 'the name is reserved by the core'],
    ['not an object', 'B', 'not an object'],
  ])('leaves out a node with %s and keeps the others', (_case, bad, reason) => {
    const { servers, leftOut } = usableServers(listOf(node(1, 'A'), bad, node(3, 'C')))
    expect(servers.nodes.map((n) => n.name)).toEqual(['A', 'C'])
    expect(leftOut).toEqual([{ index: 1, name: typeof bad === 'string' ? '' : (bad as { name: string }).name, reason }])
  })

  it('gives a repeated name a number that no other node of the list holds', () => {
    const { servers, renamed, leftOut } = usableServers(
      listOf(node(1, 'A'), node(2, 'A'), node(3, 'A (2)'), node(4, 'A'), node(5, 'B')),
    )
    expect(servers.nodes.map((n) => [n.id, n.name])).toEqual([
      [1, 'A'],
      [2, 'A (3)'],
      [3, 'A (2)'],
      [4, 'A (4)'],
      [5, 'B'],
    ])
    expect(renamed).toEqual([
      { index: 1, from: 'A', to: 'A (3)' },
      { index: 3, from: 'A', to: 'A (4)' },
    ])
    expect(leftOut).toEqual([])
  })

  it('keeps every field the service sent on the nodes it keeps', () => {
    const list = listOf({ ...node(1, 'A'), extra: 'kept' })
    expect(usableServers(list).servers).toEqual(list)
  })
})
