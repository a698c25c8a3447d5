// The display server list: the service's list turned into labels, filters and nodes, as the
// server list, the home tab and the tray show it; and where a chosen server stands in it.
import { NodeStatus } from '@/records/enums'
import type { ServersBean } from '@/records/hall'
import type { VpnServer } from '@/state/beans'

export interface ServerNode {
  icon?: string
  nationName?: string
  displayName: string
  name: string
  status: NodeStatus
}

export interface Filter {
  id: number
  name: string
  nodes: ServerNode[]
}

export interface Label {
  code: string
  name: string
  icon?: string
  iconUrl?: string
  filters: Filter[]
}

export interface ServerLabels {
  labels: Label[]
}

export interface ActiveServer {
  label: Label
  node: ServerNode
}

/** The select group the core routes through, and its automatic member. */
export const PROXY_GROUP = 'PROXY'
export const URL_TEST_GROUP = 'PROXY-url-test'
/** The core's own group of global mode. */
export const GLOBAL_GROUP = 'GLOBAL'
export const NONE_LABEL_CODE = 'none'
export const NONE_LABEL_ID = -1
export const ALL_NODES_FILTER_ID = 1

export const DEFAULT_SERVER: VpnServer = { labelCode: NONE_LABEL_CODE, proxyName: URL_TEST_GROUP }

/** The page's own texts in the list. */
export interface ServerListTexts {
  noneLabel: string
  allNodes: string
  autoSelect: string
}

type ServiceNode = ServersBean['nodes'][number]

function displayNode(node: ServiceNode): ServerNode {
  return {
    ...(node.icon === undefined || node.icon === null ? {} : { icon: node.icon }),
    ...(node.nation === undefined || node.nation === null ? {} : { nationName: node.nation }),
    displayName: node.name,
    name: node.name,
    status: node.node_status,
  }
}

export function buildServerLabels(
  servers: ServersBean | undefined,
  texts: ServerListTexts,
  iconOf: (code: string) => string | undefined,
): ServerLabels {
  if (!servers || servers.nodes.length === 0) return { labels: [] }
  const serviceLabels = [
    { id: NONE_LABEL_ID, code: NONE_LABEL_CODE, name: texts.noneLabel, icon: undefined as string | undefined | null },
    ...servers.labels,
  ]
  const filters = servers.filters.some((f) => f.id === ALL_NODES_FILTER_ID)
    ? servers.filters
    : [{ id: ALL_NODES_FILTER_ID, name: texts.allNodes }, ...servers.filters]
  const autoEntry: ServerNode = { displayName: texts.autoSelect, name: URL_TEST_GROUP, status: NodeStatus.AVAILABLE }

  const labels: Label[] = []
  for (const label of serviceLabels) {
    const isNone = label.id === NONE_LABEL_ID
    const inLabel = servers.nodes.filter((node) => isNone || (node.labels ?? []).includes(label.id))
    const labelFilters: Filter[] = []
    for (const filter of filters) {
      const members =
        filter.id === ALL_NODES_FILTER_ID ? inLabel : inLabel.filter((n) => (n.filters ?? []).includes(filter.id))
      const nodes = members.map(displayNode)
      if (isNone && filter.id === ALL_NODES_FILTER_ID) nodes.unshift(autoEntry)
      if (nodes.length > 0) labelFilters.push({ id: filter.id, name: filter.name, nodes })
    }
    if (labelFilters.length === 0) continue
    const icon = isNone ? undefined : iconOf(label.code)
    labels.push({
      code: label.code,
      name: label.name,
      ...(icon === undefined ? {} : { icon }),
      ...(label.icon === undefined || label.icon === null ? {} : { iconUrl: label.icon }),
      filters: labelFilters,
    })
  }
  return { labels }
}

function nodeOf(label: Label | undefined, name: string): ServerNode | undefined {
  return label?.filters.find((f) => f.id === ALL_NODES_FILTER_ID)?.nodes.find((n) => n.name === name)
}

/** The chosen server's label and node in the list, or nothing when either is missing. */
export function findActiveServer(list: ServerLabels, server: VpnServer | undefined): ActiveServer | undefined {
  if (!server) return undefined
  const label = list.labels.find((l) => l.code === server.labelCode)
  const node = nodeOf(label, server.proxyName)
  return label && node ? { label, node } : undefined
}

export interface ServerStanding {
  labelFound: boolean
  /** A node of that name that is not locked: under its label, or under "none" when the label is gone. */
  nodeFound: boolean
}

export function standingOf(list: ServerLabels, server: VpnServer): ServerStanding {
  const label = list.labels.find((l) => l.code === server.labelCode)
  const home = label ?? list.labels.find((l) => l.code === NONE_LABEL_CODE)
  const node = nodeOf(home, server.proxyName)
  return { labelFound: label !== undefined, nodeFound: node !== undefined && node.status !== NodeStatus.LOCK }
}

/** The list as the log shows it: names and counts, never a node's address or credentials. */
export function describeServers(servers: ServersBean | undefined): string {
  if (!servers) return 'undefined'
  const names = servers.nodes.map((n) => n.name).join(', ')
  return `${servers.nodes.length} nodes [${names}], ${servers.labels.length} labels, ${servers.filters.length} filters`
}
