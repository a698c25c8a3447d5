import type { Observable } from 'rxjs'
import { fromAsync } from '@/api/streams'
import { Emitter } from '@/lib/Emitter'
import type { ServersBean } from '@/records/hall'
import type { VpnServer } from '@/state/beans'
import { instanceSlot } from '@/state/singleton'
import type { ConnectionNative, EventSource, Feedback, Logger } from '../ports'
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
  /** Tells the user that the chosen server left the list and the automatic entry took its place. */
  tellChosenGone(proxyName: string): void
  logger: Pick<Logger, 'i'>
}

const slot = instanceSlot<ClashServerManager>('ClashServerManager')

/**
 * The display server list, the chosen server kept valid, and its selection in the core.
 *
 * Selections share ClashTaskQueue with the configuration updates, and two kinds meet there: a
 * user's choice (the server list, the tray) and a re-selection (after a new list, a reload of the
 * configuration, a start of the core: the stored choice, restored). The ordering rule: a queued
 * task reads the stored choice when it runs, never when it is queued. A re-selection therefore
 * selects whatever choice was stored last before it ran, and a user's choice queued before or
 * after it ends as the core's selection and the stored one. At most one re-selection waits at a
 * time: a later one would read the same storage.
 */
export class ClashServerManager extends Emitter<{ ServersChanged: void; ActiveServerChanged: void }> {
  private display: ServerLabels | undefined
  /** The re-selection waiting in the queue, and whether it checks the stored server first. */
  private waitingReselection: { validate: boolean } | undefined

  static readonly getInstance = slot.get
  static readonly create = (deps: ClashServerDeps) => slot.set(new ClashServerManager(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: ClashServerDeps) {
    super()
    this.settleStoredServer()
    deps.vpn.on('ServersChanged', (servers) => this.onServersChanged(servers))
    deps.vpn.on('VPNServerChanged', () => this.emit('ActiveServerChanged'))
    deps.config.on('ConfigLoaded', () => this.reselect(false))
    deps.native.on('ClashStartRunning', () => {
      deps.logger.i('onClashStartRunning')
      this.reselect(false)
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
   * A user's choice: selects the server in the running core, then stores it. The core may refuse
   * (it may not run): the server is stored anyway and selected again on the next reload or start.
   */
  activeServer(server: VpnServer): Observable<void> {
    return this.deps.queue.addTask(() =>
      fromAsync(async () => {
        await this.select(server)
        this.deps.vpn.setVpnServer(server)
      }),
    )
  }

  private async select(server: VpnServer): Promise<void> {
    const { native } = this.deps
    await native.changeClashProxy(GLOBAL_GROUP, PROXY_GROUP).catch(() => undefined)
    await native.changeClashProxy(PROXY_GROUP, server.proxyName).catch(() => undefined)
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
    this.reselect(true)
  }

  /**
   * Queues a re-selection of the stored server (see the ordering rule above); with `validate`,
   * the stored server is first checked against the list as it stands when the task runs.
   */
  private reselect(validate: boolean): void {
    const waiting = this.waitingReselection
    if (waiting) {
      waiting.validate ||= validate
      return
    }
    const task = { validate }
    this.waitingReselection = task
    this.deps.queue
      .addTask(() =>
        fromAsync(async () => {
          this.waitingReselection = undefined
          const server = task.validate ? this.chooseServer() : this.storedOrDefault()
          if (!server) return
          // Stored before the core is asked: nothing can change the choice between read and write.
          this.deps.vpn.setVpnServer(server)
          await this.select(server)
        }),
      )
      .subscribe({ error: (e: unknown) => this.deps.feedback.toastError(e) })
  }

  /**
   * What to select after a change of the list: the stored server while it is valid, the same
   * node under "none" when only its label went, else the automatic entry (when there are labels).
   * A stored server that is no longer valid is replaced in storage at once.
   */
  private chooseServer(): VpnServer | undefined {
    const list = this.getServers()
    const stored = this.deps.vpn.getVpnServer()
    if (!stored) return this.defaultServer()
    const { labelFound, nodeFound } = standingOf(list, stored)
    if (labelFound && nodeFound) return stored
    if (nodeFound) {
      const unlabelled = { labelCode: NONE_LABEL_CODE, proxyName: stored.proxyName }
      this.deps.vpn.setVpnServer(unlabelled)
      return unlabelled
    }
    this.deps.vpn.setVpnServer(undefined)
    const automatic = this.defaultServer()
    // Only a list that has servers replaces the choice; an emptied one (a reload) says nothing yet.
    if (automatic && stored.proxyName !== automatic.proxyName) this.deps.tellChosenGone(stored.proxyName)
    return automatic
  }

  /** The stored server, or the automatic entry when none is stored and the list has labels. */
  private storedOrDefault(): VpnServer | undefined {
    return this.deps.vpn.getVpnServer() ?? this.defaultServer()
  }

  private defaultServer(): VpnServer | undefined {
    return this.getServers().labels.length > 0 ? DEFAULT_SERVER : undefined
  }
}
