import type { Observable } from 'rxjs'
import type { ServersBean } from '@/api/beans/hall'
import { fromAsync } from '@/api/streams'
import { Emitter } from '@/lib/Emitter'
import type { VpnServer } from '@/state/beans'
import type { ConnectionNative, EventSource, Feedback, Logger } from '../ports'
import { instanceSlot } from '../singleton'
import {
  buildServerLabels,
  DEFAULT_SERVER,
  describeServers,
  findActiveServer,
  GLOBAL_GROUP,
  NONE_LABEL_CODE,
  PROXY_GROUP,
  standingOf,
  type ActiveServer,
  type ServerLabels,
  type ServerListTexts,
} from './serverLabels'

export interface ClashServerDeps {
  /** VPNRepository: the stored list and chosen server. */
  vpn: EventSource<{ ServersChanged: ServersBean | undefined; VPNServerChanged: VpnServer | undefined }> & {
    getServers(): ServersBean | undefined
    getVpnServer(): VpnServer | undefined
    setVpnServer(server: VpnServer | undefined): void
  }
  queue: { addTask<T>(task: () => Observable<T>): Observable<T> }
  native: Pick<ConnectionNative, 'changeClashProxy' | 'on'>
  config: EventSource<{ ConfigLoaded: void }>
  texts(): ServerListTexts
  iconOf(code: string): string | undefined
  feedback: Pick<Feedback, 'toastError'>
  logger: Pick<Logger, 'i'>
}

const slot = instanceSlot<ClashServerManager>('ClashServerManager')

/** The display server list, the chosen server kept valid, and its selection in the core. */
export class ClashServerManager extends Emitter<{ ServersChanged: void; ActiveServerChanged: void }> {
  private display: ServerLabels | undefined

  static readonly getInstance = slot.get
  static readonly create = (deps: ClashServerDeps) => slot.set(new ClashServerManager(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: ClashServerDeps) {
    super()
    this.settleStoredServer()
    deps.vpn.on('ServersChanged', (servers) => this.onServersChanged(servers))
    deps.vpn.on('VPNServerChanged', () => this.emit('ActiveServerChanged'))
    deps.config.on('ConfigLoaded', () => this.syncActiveServer())
    deps.native.on('ClashStartRunning', () => {
      deps.logger.i('onClashStartRunning')
      this.syncActiveServer()
    })
  }

  /** Built once per change of the service's list. */
  getServers(): ServerLabels {
    this.display ??= buildServerLabels(this.deps.vpn.getServers(), this.deps.texts(), this.deps.iconOf)
    return this.display
  }

  getActiveServer(): ActiveServer | undefined {
    return findActiveServer(this.getServers(), this.deps.vpn.getVpnServer())
  }

  /**
   * Selects the server in the running core, then stores it. The core may refuse (it may not run):
   * the server is stored anyway and selected again on the next reload or start.
   */
  activeServer(server: VpnServer): Observable<void> {
    return this.selectInTurn(() => server)
  }

  /** The selection runs in its turn on the queue, with the server `choose` names then. */
  private selectInTurn(choose: () => VpnServer | undefined): Observable<void> {
    return this.deps.queue.addTask(() =>
      fromAsync(async () => {
        const server = choose()
        if (!server) return
        const { native } = this.deps
        await native.changeClashProxy(GLOBAL_GROUP, PROXY_GROUP).catch(() => undefined)
        await native.changeClashProxy(PROXY_GROUP, server.proxyName).catch(() => undefined)
        this.deps.vpn.setVpnServer(server)
      }),
    )
  }

  /** A stored server whose label is gone continues under "none"; one whose node is gone is dropped. */
  private settleStoredServer(): void {
    const stored = this.deps.vpn.getVpnServer()
    if (!stored) return
    const { labelFound, nodeFound } = standingOf(this.getServers(), stored)
    if (!nodeFound) this.deps.vpn.setVpnServer(undefined)
    else if (!labelFound) this.deps.vpn.setVpnServer({ labelCode: NONE_LABEL_CODE, proxyName: stored.proxyName })
  }

  private onServersChanged(servers: ServersBean | undefined): void {
    this.deps.logger.i(`onServersChanged. servers: ${describeServers(servers)}`)
    this.display = undefined
    this.emit('ServersChanged')
    this.emit('ActiveServerChanged')
    if (this.chooseServer()) this.applyStoredInTurn()
  }

  /**
   * What to select after a change of the list: the stored server while it is valid. A node
   * whose label went is stored under "none" at once: the reload of the new list re-selects the
   * stored server before this selection runs, and must not find the slot empty (it would pick
   * the automatic entry over the user's node).
   */
  private chooseServer(): VpnServer | undefined {
    const list = this.getServers()
    const hasLabels = list.labels.length > 0
    const stored = this.deps.vpn.getVpnServer()
    if (!stored) return hasLabels ? DEFAULT_SERVER : undefined
    const { labelFound, nodeFound } = standingOf(list, stored)
    if (labelFound && nodeFound) return stored
    if (nodeFound) {
      const unlabelled = { labelCode: NONE_LABEL_CODE, proxyName: stored.proxyName }
      this.deps.vpn.setVpnServer(unlabelled)
      return unlabelled
    }
    this.deps.vpn.setVpnServer(undefined)
    return hasLabels ? DEFAULT_SERVER : undefined
  }

  /** Selects the stored server again (after a reload of the configuration or a start of the core). */
  private syncActiveServer(): void {
    this.applyStoredInTurn()
  }

  /**
   * The stored server, or the automatic entry while none is stored, as they stand when the
   * selection's turn comes: a server the user chose while it waited is not replaced.
   */
  private applyStoredInTurn(): void {
    const storedOrDefault = () =>
      this.deps.vpn.getVpnServer() ?? (this.getServers().labels.length > 0 ? DEFAULT_SERVER : undefined)
    this.selectInTurn(storedOrDefault).subscribe({ error: (e: unknown) => this.deps.feedback.toastError(e) })
  }
}
