import { isPlainObject } from '@/lib/schema'
import { ServersBean, ServerNodeBeanSchema, type ServerNodeBean } from '@/records/hall'

/** The service's list as it arrives: the nodes not yet checked one by one. */
export interface ServersReply extends Omit<ServersBean, 'nodes'> {
  nodes: unknown[]
}

/** A node of the service's list that the core cannot run, with why (for the log). */
export interface LeftOutNode {
  index: number
  name: string
  reason: string
}

export interface RenamedNode {
  index: number
  from: string
  to: string
}

export interface UsableServers {
  servers: ServersBean
  leftOut: LeftOutNode[]
  renamed: RenamedNode[]
}

/**
 * Names the core gives its own outbounds and groups, and the names of the groups the
 * configuration builds: a node under one of them breaks the configuration or shadows the group.
 */
const RESERVED_NAMES = new Set(['DIRECT', 'REJECT', 'GLOBAL', 'PROXY', 'PROXY-url-test'])

/** Keys the native side reads as whole numbers. */
const INTEGER_KEYS = ['alterId', 'routing-mark', 'version'] as const

function whyUnusable(node: unknown): string | undefined {
  if (!isPlainObject(node)) return 'not an object'
  if (!ServerNodeBeanSchema.check(node)) return 'a field has the wrong kind'
  const { id, available, name, type, server, port } = node as ServerNodeBean & { available?: unknown }
  if (!Number.isSafeInteger(id)) return `id ${id} is not a whole number`
  if (typeof available !== 'boolean') return 'available is missing'
  if (name.trim() === '') return 'the name is empty'
  if (type === '' || server === '') return 'the type or address is empty'
  if (!Number.isInteger(port) || port < 1 || port > 65535) return `port ${port} is outside 1 to 65535`
  for (const key of INTEGER_KEYS) {
    const value = (node as Record<string, unknown>)[key]
    if (value !== undefined && value !== null && !Number.isSafeInteger(value)) return `${key} is not a whole number`
  }
  if (RESERVED_NAMES.has(name)) return 'the name is reserved by the core'
  return undefined
}

function nameOf(node: unknown): string {
  return isPlainObject(node) && typeof node.name === 'string' ? node.name : ''
}

/**
 * Keeps one bad entry of the service's list from spoiling the rest: a node the core cannot run
 * is left out, and a name used before gets " (2)", " (3)", ... so every node can be chosen on
 * its own. The list shown, selected and applied is this one, so all of them agree.
 */
export function usableServers(reply: ServersReply): UsableServers {
  const leftOut: LeftOutNode[] = []
  const renamed: RenamedNode[] = []
  const kept: { index: number; node: ServerNodeBean }[] = []
  reply.nodes.forEach((node, index) => {
    const reason = whyUnusable(node)
    if (reason) leftOut.push({ index, name: nameOf(node), reason })
    else kept.push({ index, node: node as ServerNodeBean })
  })
  // Every name the list gives keeps its first holder; a new name never takes one the list gives.
  const given = new Set(kept.map(({ node }) => node.name))
  const taken = new Set<string>()
  const nodes = kept.map(({ index, node }) => {
    if (!taken.has(node.name)) {
      taken.add(node.name)
      return node
    }
    let count = 2
    while (given.has(`${node.name} (${count})`) || taken.has(`${node.name} (${count})`)) count++
    const name = `${node.name} (${count})`
    taken.add(name)
    renamed.push({ index, from: node.name, to: name })
    return { ...node, name }
  })
  return { servers: ServersBean.jsonParse({ ...reply, nodes })!, leftOut, renamed }
}
