import { Emitter } from '@/lib/Emitter'
import { NodeStatus } from '@/records/enums'
import type { ServersBean } from '@/records/hall'
import { instanceSlot } from '@/state/singleton'
import type { ConnectionNative, EventSource, Logger } from '../ports'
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

/**
 * Delay tests asked of the native side at one time. A big account has thousands of nodes: asked
 * all at once, their calls and answers would hold the page and the native side for many seconds.
 * The others wait their turn, in list order.
 */
export const DELAY_TESTS_IN_FLIGHT = 32

/** Failed tests of one round logged each; the others are counted in one line at the round's end. */
export const DELAY_ERRORS_LOGGED = 3

const slot = instanceSlot<ClashDelayManager>('ClashDelayManager')

/** The delay shown for every node: -2 while testing, -1 when the test failed. */
export class ClashDelayManager extends Emitter<Events> {
  private servers: ServersBean | undefined
  private readonly values = new Map<string, number>()
  /** Nodes whose value is DELAY_FAILED: the ratio is reported on every value, so it is kept, not counted. */
  private failedCount = 0
  /** Each round of tests; answers of an earlier round are dropped. */
  private round = 0
  private readonly timers = new Set<ReturnType<typeof setTimeout>>()
  /** The measured nodes of this round, and the first of them not asked yet. */
  private waiting: ServiceNode[] = []
  private nextWaiting = 0
  /** Tests the native side is running, of any round: a new round waits for the places of the last. */
  private inFlight = 0
  /** This round's measured nodes that answered, and how many of them failed. */
  private answered = 0
  private failures = 0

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

  /** Tests every node, after forgetting every value: the measured ones as places free up. */
  delayTestAll(): void {
    this.values.clear()
    this.failedCount = 0
    const round = ++this.round
    for (const timer of this.timers) clearTimeout(timer)
    this.timers.clear()
    this.waiting = []
    this.nextWaiting = 0
    this.answered = 0
    this.failures = 0
    this.emit('DelayReset')
    for (const node of this.servers?.nodes ?? []) {
      if (node.node_status === NodeStatus.AVAILABLE) this.waiting.push(node)
      else this.fromRange(node)
    }
    this.askWaiting(round)
  }

  private askWaiting(round: number): void {
    if (round !== this.round) return
    while (this.inFlight < DELAY_TESTS_IN_FLIGHT && this.nextWaiting < this.waiting.length) {
      this.measure(this.waiting[this.nextWaiting++]!, round)
    }
  }

  private measure(node: ServiceNode, round: number): void {
    this.set(node.name, DELAY_TESTING)
    const url = this.deps.storedServers()?.test_url ?? BUILT_IN_TEST_URL
    this.inFlight++
    this.deps.native
      .delayTest(node.name, url, DELAY_TEST_TIMEOUT_MS)
      .then(
        (measured) => round === this.round && this.set(node.name, shownDelay(measured)),
        (error: unknown) => {
          if (round !== this.round) return
          // A round of thousands of nodes that all fail (no network) must not write thousands of lines.
          if (++this.failures <= DELAY_ERRORS_LOGGED) this.deps.logger.e(`Delay test error: ${node.name}`, error)
          this.set(node.name, DELAY_FAILED)
        },
      )
      .finally(() => {
        this.inFlight--
        if (round === this.round && ++this.answered === this.waiting.length) this.roundEnded()
        this.askWaiting(this.round)
      })
  }

  private roundEnded(): void {
    if (this.failures <= DELAY_ERRORS_LOGGED) return
    this.deps.logger.e(
      `Delay tests failed: ${this.failures} of ${this.waiting.length} nodes (the first ${DELAY_ERRORS_LOGGED} logged)`,
    )
  }

  /** A node that is not measured shows a number from its range. */
  private fromRange(node: ServiceNode): void {
    this.set(node.name, DELAY_TESTING)
    const { delay, afterMs } = rangeDelay(node.delay, this.deps.random())
    const timer = setTimeout(() => {
      this.timers.delete(timer)
      this.set(node.name, delay)
    }, afterMs)
    this.timers.add(timer)
  }

  private set(name: string, delay: number): void {
    const before = this.values.get(name)
    this.values.set(name, delay)
    if (before === DELAY_FAILED) this.failedCount--
    if (delay === DELAY_FAILED) this.failedCount++
    this.emit('NodeDelayChanged', { name, delay })
    const totalCount = this.servers?.nodes.length ?? 0
    if (totalCount > 0) this.emit('NodeDelayFailedRatioChanged', { totalCount, failedCount: this.failedCount })
  }
}
