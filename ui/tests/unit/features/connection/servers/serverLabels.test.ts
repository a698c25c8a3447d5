import { describe, expect, it } from 'vitest'
import {
  buildServerLabels,
  DEFAULT_SERVER,
  describeServers,
  findActiveServer,
  standingOf,
  type ServerLabels,
} from '@/features/connection/servers/serverLabels'
import { Route } from '@/records/enums'
import { node, serverList } from '../../../support/connectionWorld'

const TEXTS = { noneLabel: 'No tag', allNodes: 'All', autoSelect: 'Auto' }
const icon = (code: string) => `/img/${code}.png`
const build = (list = serverList(Route.OUT)) => buildServerLabels(list, TEXTS, icon)

/** label code -> filter id -> node names */
function shape(list: ServerLabels) {
  return Object.fromEntries(
    list.labels.map((l) => [l.code, Object.fromEntries(l.filters.map((f) => [f.id, f.nodes.map((n) => n.name)]))]),
  )
}

describe('the display server list', () => {
  it.each([
    ['no list', undefined, {}],
    ['a list without nodes', serverList(Route.OUT, { nodes: [] }), {}],
    [
      'labels and filters of the service',
      serverList(Route.OUT),
      {
        none: { 1: ['PROXY-url-test', 'HK 01', 'HK 02', 'HK 03'], 2: ['HK 01', 'HK 02'], 3: ['HK 03'] },
        netflix: { 1: ['HK 01', 'HK 03'], 2: ['HK 01'], 3: ['HK 03'] },
        chatgpt: { 1: ['HK 03'], 3: ['HK 03'] },
      },
    ],
    [
      'a service filter 1 kept as it is',
      serverList(Route.OUT, {
        labels: [],
        filters: [
          { id: 2, name: 'Asia' },
          { id: 1, name: 'Everything' },
        ],
      }),
      { none: { 2: ['HK 01', 'HK 02'], 1: ['PROXY-url-test', 'HK 01', 'HK 02', 'HK 03'] } },
    ],
    [
      'a label no node carries',
      serverList(Route.OUT, { labels: [{ id: 9, code: 'bbc', name: 'BBC' }], filters: [] }),
      { none: { 1: ['PROXY-url-test', 'HK 01', 'HK 02', 'HK 03'] } },
    ],
  ])('%s', (_name, list, expected) => {
    expect(shape(buildServerLabels(list, TEXTS, icon))).toEqual(expected)
  })

  it('names the page-made entries and carries the service pictures', () => {
    const list = build(
      serverList(Route.OUT, { labels: [{ id: 1, code: 'netflix', name: 'Netflix', icon: 'http/n.png' }] }),
    )
    const [none, netflix] = list.labels
    expect(none).toMatchObject({ code: 'none', name: 'No tag' })
    expect(none).not.toHaveProperty('icon')
    expect(none!.filters[0]).toMatchObject({ id: 1, name: 'All' })
    expect(none!.filters[0]!.nodes[0]).toEqual({ displayName: 'Auto', name: 'PROXY-url-test', status: 2 })
    expect(none!.filters[0]!.nodes[1]).toEqual({ nationName: 'hk', displayName: 'HK 01', name: 'HK 01', status: 2 })
    expect(netflix).toMatchObject({ code: 'netflix', icon: '/img/netflix.png', iconUrl: 'http/n.png' })
  })
})

describe('where a chosen server stands', () => {
  it.each([
    ['a node under its label', { labelCode: 'netflix', proxyName: 'HK 01' }, true, true],
    ['the automatic entry', DEFAULT_SERVER, true, true],
    ['a node whose label is gone', { labelCode: 'hulu', proxyName: 'HK 02' }, false, true],
    ['a locked node', { labelCode: 'netflix', proxyName: 'HK 03' }, true, false],
    ['a node not under that label', { labelCode: 'chatgpt', proxyName: 'HK 01' }, true, false],
    ['a node that is gone', { labelCode: 'none', proxyName: 'JP 09' }, true, false],
  ])('%s', (_name, server, labelFound, nodeFound) => {
    expect(standingOf(build(), server)).toEqual({ labelFound, nodeFound })
  })

  it('finds the label and node of the chosen server, or nothing', () => {
    expect(findActiveServer(build(), { labelCode: 'netflix', proxyName: 'HK 01' })).toMatchObject({
      label: { code: 'netflix' },
      node: { name: 'HK 01' },
    })
    expect(findActiveServer(build(), { labelCode: 'hulu', proxyName: 'HK 01' })).toBeUndefined()
    expect(findActiveServer(buildServerLabels(undefined, TEXTS, icon), DEFAULT_SERVER)).toBeUndefined()
  })
})

it('describes a list for the log by names and counts only', () => {
  const text = describeServers(serverList(Route.OUT, { nodes: [node(1, 'HK 01', { uuid: 'uuid-1' })] }))
  expect(text).toBe('1 nodes [HK 01], 2 labels, 2 filters')
  expect(describeServers(undefined)).toBe('undefined')
})
