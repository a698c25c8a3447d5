import type { ServersBean } from '@/api/beans/hall'
import { NodeStatus } from '@/api/enums'
import { Emitter } from '@/lib/Emitter'
import type { ConnectionNative, EventSource, Logger } from '../ports'
import { instanceSlot } from '../singleton'
import {
  BUILT_IN_TEST_URL,
  DELAY_FAILED,
  DELAY_TEST_TIMEOUT_MS,
  DELAY_TESTING,
  rangeDelay,
  shownDelay,
} from './delayValues'

export interface ClashDelayDeps {
  native: Pick<ConnectionNative, 'delayTest'>
  /** The servers the core was given (ClashConfigManager). */
  config: EventSource<{ ProxyChanged: ServersBean | undefined }>
  /** The stored server list (its test address). */
  storedServers(): ServersBean | undefined
  random(): number
  logger: Pick<Logger, 'e'>
}

type Events = {
  DelayReset: void
  NodeDelayChanged: { name: string; delay: number }
  NodeDelayFailedRatioChanged: { totalCount: number; failedCount: number }
}

type ServiceNode = ServersBean['nodes'][number]

const slot = instanceSlot<ClashDelayManager>('ClashDelayManager')

/** The delay shown for every node: -2 while testing, -1 when the test failed. */
export class ClashDelayManager extends Emitter<Events> {
  private servers: ServersBean | undefined
  private readonly values = new Map<string, number>()
  /** Each round of tests; answers of an earlier round are dropped. */
  private round = 0
  private readonly timers = new Set<ReturnType<typeof setTimeout>>()

  static readonly getInstance = slot.get
  static readonly create = (deps: ClashDelayDeps) => slot.set(new ClashDelayManager(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: ClashDelayDeps) {
    super()
    deps.config.on('ProxyChanged', (servers) => {
      this.servers = servers
      this.delayTestAll()
    })
  }

  getNodeDelay(name: string): number | undefined {
    return this.values.get(name)
  }

  /** Starts a test of every node at once, after forgetting every value. */
  delayTestAll(): void {
    this.values.clear()
    const round = ++this.round
    for (const timer of this.timers) clearTimeout(timer)
    this.timers.clear()
    this.emit('DelayReset')
    for (const node of this.servers?.nodes ?? []) this.test(node, round)
  }

  private test(node: ServiceNode, round: number): void {
    this.set(node.name, DELAY_TESTING)
    if (node.node_status === NodeStatus.AVAILABLE) {
      const url = this.deps.storedServers()?.test_url ?? BUILT_IN_TEST_URL
      this.deps.native.delayTest(node.name, url, DELAY_TEST_TIMEOUT_MS).then(
        (measured) => round === this.round && this.set(node.name, shownDelay(measured)),
        (error: unknown) => {
          if (round !== this.round) return
          this.deps.logger.e(`Delay test error: ${node.name}`, error)
          this.set(node.name, DELAY_FAILED)
        },
      )
      return
    }
    const { delay, afterMs } = rangeDelay(node.delay, this.deps.random())
    const timer = setTimeout(() => {
      this.timers.delete(timer)
      this.set(node.name, delay)
    }, afterMs)
    this.timers.add(timer)
  }

  private set(name: string, delay: number): void {
    this.values.set(name, delay)
    this.emit('NodeDelayChanged', { name, delay })
    const nodes = this.servers?.nodes ?? []
    if (nodes.length === 0) return
    const failedCount = nodes.filter((n) => this.values.get(n.name) === DELAY_FAILED).length
    this.emit('NodeDelayFailedRatioChanged', { totalCount: nodes.length, failedCount })
  }
}
