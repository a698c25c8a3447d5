// What the server list shows of the display list: the label in view, its filters and their node
// rows, and what a tap on a node leads to.
import type { VpnServer } from '@/state/beans'
import { serverChoiceRefusal } from '../../connectChecks'
import {
  ALL_NODES_FILTER_ID,
  NONE_LABEL_CODE,
  URL_TEST_GROUP,
  type ActiveServer,
  type Label,
  type ServerNode,
} from '../../servers/serverLabels'
import { flagOf } from './nodeFlags'

/** The delay of a node without a value yet: nothing is shown. */
export const DELAY_NONE = -3

/**
 * Jumping: the list changed or the view opened, so the active server's label comes first.
 * Staying: the user picked a label, which stays while it exists.
 */
export type LabelChoice = 'jumping' | 'staying'

export function chooseLabel(
  labels: readonly Label[],
  how: LabelChoice,
  chosenCode: string | undefined,
  activeCode: string | undefined,
): Label | undefined {
  const byCode = (code: string | undefined) => (code === undefined ? undefined : labels.find((l) => l.code === code))
  const [first, second] = how === 'jumping' ? [activeCode, chosenCode] : [chosenCode, activeCode]
  return byCode(first) ?? byCode(second) ?? byCode(NONE_LABEL_CODE) ?? labels[0]
}

export interface NodeItem {
  proxy: ServerNode
  /** The node's own picture, else its region's flag; none for the automatic entry. */
  icon: string | undefined
  selected: boolean
  /** The automatic entry: a group, drawn without a delay. */
  isGroup: boolean
}

export interface FilterItem {
  id: number
  name: string
  selected: boolean
  nodes: NodeItem[]
}

/** The filters of a label; the one selected before stays selected while it exists, else "all nodes". */
export function buildFilters(
  label: Label,
  selectedBefore: number | undefined,
  active: ActiveServer | undefined,
): FilterItem[] {
  const keep = label.filters.some((f) => f.id === selectedBefore) ? selectedBefore : ALL_NODES_FILTER_ID
  const isActive = (node: ServerNode) => active?.label.code === label.code && active.node.name === node.name
  return label.filters.map((filter) => ({
    id: filter.id,
    name: filter.name,
    selected: filter.id === keep,
    nodes: filter.nodes.map((node) => {
      const isGroup = node.name === URL_TEST_GROUP
      return {
        proxy: node,
        icon: isGroup ? undefined : (node.icon ?? flagOf(node.nationName)),
        selected: isActive(node),
        isGroup,
      }
    }),
  }))
}

export type NodeTap = 'back' | 'login' | 'vip' | 'select'

/** A tap on a node: the server already chosen only goes back; any other follows the choice's rule. */
export function nodeTap(
  labelCode: string,
  node: ServerNode,
  stored: VpnServer | undefined,
  loggedIn: boolean,
): NodeTap {
  if (stored?.labelCode === labelCode && stored.proxyName === node.name) return 'back'
  return serverChoiceRefusal(loggedIn, node.status)?.kind ?? 'select'
}
