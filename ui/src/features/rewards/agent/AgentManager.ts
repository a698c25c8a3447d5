import type { Observable, Subscription } from 'rxjs'
import { Emitter } from '@/lib/Emitter'
import { AgentInfoBean as AgentInfoRecord } from '@/records/user'
import { instanceSlot } from '@/state/singleton'
import type { AgentInfoBean } from '../beans'

export interface AgentManagerDeps {
  signIn: Pick<Emitter<{ Login: unknown; Logout: unknown }>, 'on'> & { isLogined(): boolean }
  fetchDesc(): Observable<string>
  fetchInfo(): Observable<AgentInfoBean>
  toastError(error: unknown): void
}

type AgentEvents = { AgentDescChanged: string; AgentInfoChanged: AgentInfoBean | undefined }

const slot = instanceSlot<AgentManager>('AgentManager')

/** The agent programme's description and the signed-in user's rates, loaded when the Agent tab needs them. */
export class AgentManager extends Emitter<AgentEvents> {
  static readonly create = (deps: AgentManagerDeps) => slot.set(new AgentManager(deps))

  static readonly getInstance = slot.get

  private desc = ''
  private info: AgentInfoBean | undefined
  private descLoad: Subscription | undefined
  private infoLoad: Subscription | undefined

  private constructor(private readonly deps: AgentManagerDeps) {
    super()
    deps.signIn.on('Login', () => this.loadInfo())
    deps.signIn.on('Logout', () => {
      this.infoLoad?.unsubscribe()
      this.infoLoad = undefined
      this.setInfo(undefined)
    })
  }

  getAgentDesc(): string {
    return this.desc
  }

  getAgentInfo(): AgentInfoBean | undefined {
    return this.info
  }

  /** Loads the description unless one is held. */
  checkLoadAgentDesc(): void {
    if (this.desc !== '') return
    this.descLoad?.unsubscribe()
    this.descLoad = this.deps.fetchDesc().subscribe({
      next: (desc) => {
        if (desc === this.desc) return
        this.desc = desc
        this.emit('AgentDescChanged', desc)
      },
      error: (error: unknown) => this.deps.toastError(error),
    })
  }

  /** Loads the user's rates again while someone is signed in. */
  checkLoadAgentInfo(): void {
    if (this.deps.signIn.isLogined()) this.loadInfo()
  }

  private loadInfo(): void {
    this.infoLoad?.unsubscribe()
    this.infoLoad = this.deps.fetchInfo().subscribe({
      next: (info) => this.setInfo(info),
      error: (error: unknown) => this.deps.toastError(error),
    })
  }

  private setInfo(info: AgentInfoBean | undefined): void {
    if (AgentInfoRecord.equals(info, this.info)) return
    this.info = info
    this.emit('AgentInfoChanged', info)
  }
}
