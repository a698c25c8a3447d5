import type { Observable, Subscription } from 'rxjs'
import { LoadState } from '@/features/connection/VPNRepository'
import { Emitter } from '@/lib/Emitter'
import { LoginType } from '@/features/account'
import type { Route } from '@/records/enums'
import type { ServersBean } from '@/records/hall'
import { instanceSlot } from '@/state/singleton'
import type { EventSource, Logger, SignIn, WindowFocus } from '../ports'
import { usableServers, type ServersReply, type UsableServers } from './usableServers'

export { LoadState }

/** A list younger than this is not loaded again when the window regains the focus. */
export const SERVERS_FRESH_MS = 60_000

export interface ServersLoadDeps {
  /** `/api/hall/servers` for a route. */
  request(route: Route): Observable<ServersReply>
  /** Where the list is kept (ServersProxy). */
  holder: { getData(): ServersBean | undefined; setData(list: ServersBean | undefined, force?: boolean): void }
  route(): Route
  signIn: SignIn
  focus: WindowFocus
  /** The account holder's "NodeInfoChanged". */
  nodeInfo: EventSource<{ NodeInfoChanged: unknown }>
  /** The plan running out (AccountManager). */
  plan: EventSource<{ AccountTimeExpired: void; AccountTrafficOver: void }>
  /** The stored route (AppInfoProxy). */
  routes: EventSource<{ RouteChanged: Route }>
  /** A monotonic clock, ms. */
  now(): number
  /** Tells the user how many nodes of the service's list cannot be used. */
  tellLeftOut(count: number): void
  logger: Pick<Logger, 'i' | 'w' | 'e'>
}

const slot = instanceSlot<ServersLoadManager>('ServersLoadManager')

/** Loads the service's server list and keeps it fresh. */
export class ServersLoadManager extends Emitter<{ StateChanged: LoadState }> {
  private state: LoadState = LoadState.INIT
  private running: { subscription?: Subscription } | undefined
  private lastSuccess: number | undefined
  private started = false
  /** The left-out nodes the user was last told of, so a reload of the same list says nothing. */
  private toldLeftOut = ''

  static readonly getInstance = slot.get
  static readonly create = (deps: ServersLoadDeps) => slot.set(new ServersLoadManager(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: ServersLoadDeps) {
    super()
  }

  /** Loads once now, then whenever something the list depends on changes. */
  start(): void {
    if (this.started) return
    this.started = true
    const d = this.deps
    d.focus.on('FocusedChanged', (focused) => {
      const stale = this.lastSuccess === undefined || d.now() - this.lastSuccess >= SERVERS_FRESH_MS
      if (focused && !this.running && stale) this.load(false)
    })
    d.nodeInfo.on('NodeInfoChanged', () => this.load(false))
    d.signIn.on('Login', ({ code }) => {
      if (code !== LoginType.TOKEN) this.clear()
      this.load(false)
    })
    d.signIn.on('Logout', () => this.clearAndLoad())
    d.routes.on('RouteChanged', () => this.clearAndLoad())
    d.plan.on('AccountTimeExpired', () => this.load(false))
    d.plan.on('AccountTrafficOver', () => this.load(false))
    this.load(false)
  }

  getState(): LoadState {
    return this.state
  }

  getServers(): ServersBean | undefined {
    return this.deps.holder.getData()
  }

  /** With `force`, a list equal to the stored one is announced again. */
  refreshServers(force: boolean): void {
    this.load(force)
  }

  private clearAndLoad(): void {
    this.clear()
    this.load(false)
  }

  private clear(): void {
    this.deps.holder.setData(undefined)
  }

  private load(force: boolean): void {
    this.running?.subscription?.unsubscribe()
    const run: { subscription?: Subscription } = {}
    this.running = run
    this.setState(LoadState.LOADING)
    const finish = () => {
      if (this.running !== run) return false
      this.running = undefined
      return true
    }
    run.subscription = this.deps.request(this.deps.route()).subscribe({
      next: (reply) => {
        if (!finish()) return
        this.lastSuccess = this.deps.now()
        const usable = usableServers(reply)
        this.report(usable)
        this.deps.holder.setData(usable.servers, force)
        this.setState(LoadState.LOAD_SUCCESS)
      },
      error: (error: unknown) => {
        if (!finish()) return
        this.deps.logger.e('Load servers failed.', error)
        this.setState(LoadState.LOAD_FAILED)
      },
    })
  }

  private report({ leftOut, renamed }: UsableServers): void {
    const { logger } = this.deps
    for (const { index, name, reason } of leftOut) logger.w(`Server left out: node ${index} "${name}": ${reason}`)
    for (const { index, from, to } of renamed) logger.i(`Server renamed: node ${index} "${from}" is shown as "${to}"`)
    const told = JSON.stringify(leftOut.map(({ index, name }) => [index, name]))
    if (leftOut.length > 0 && told !== this.toldLeftOut) this.deps.tellLeftOut(leftOut.length)
    this.toldLeftOut = told
  }

  private setState(state: LoadState): void {
    if (state === this.state) return
    this.state = state
    this.emit('StateChanged', state)
  }
}
