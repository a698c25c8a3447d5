import { map, tap, type Observable, type Subscription } from 'rxjs'
import { Emitter } from '@/lib/Emitter'
import { LotteryDescBean } from '@/records/hall'
import { instanceSlot } from '@/state/singleton'

export interface LotteryDesc {
  status: boolean
  /** The rules. */
  desc?: string
}

export interface LotteryManagerDeps {
  focus: Pick<Emitter<{ FocusedChanged: boolean }>, 'on'>
  /** The sign-in: a new token (or none) asks again. */
  signIn: Pick<Emitter<{ SignInChanged: void }>, 'on'>
  /** `/api/hall/activity/lottery/desc`. */
  fetchDesc(): Observable<LotteryDesc>
  /** `/api/hall/activity/lottery/start`: the prize won. */
  draw(): Observable<{ desc: string }>
  logger: { e(text: string, error?: unknown): void }
}

type LotteryEvents = { InfoChanged: LotteryDesc | undefined; LotterySuccess: string }

const slot = instanceSlot<LotteryManager>('LotteryManager')

/** The lottery of the home tab: whether it runs, its rules, and the draw. */
export class LotteryManager extends Emitter<LotteryEvents> {
  static readonly create = (deps: LotteryManagerDeps) => slot.set(new LotteryManager(deps))

  static readonly getInstance = slot.get

  private info: LotteryDesc | undefined
  private started = false
  private running: Subscription | undefined

  private constructor(private readonly deps: LotteryManagerDeps) {
    super()
  }

  getInfo(): LotteryDesc | undefined {
    return this.info
  }

  /** Loads the description now, at every focus gain and again with each new sign-in (or none). */
  start(): void {
    if (this.started) return
    this.started = true
    this.load()
    this.deps.focus.on('FocusedChanged', (focused) => {
      if (focused) this.load()
    })
    // A load still running went out with the token that is gone: it is asked again.
    this.deps.signIn.on('SignInChanged', () => {
      this.running?.unsubscribe()
      this.load()
    })
  }

  /** Draws once; success is announced as "LotterySuccess" with the prize. */
  doLottery(): Observable<string> {
    return this.deps.draw().pipe(
      map(({ desc }) => desc),
      tap((prize) => this.emit('LotterySuccess', prize)),
    )
  }

  private load(): void {
    if (this.running && !this.running.closed) return
    this.running = this.deps.fetchDesc().subscribe({
      next: (info) => {
        if (LotteryDescBean.equals(info, this.info)) return
        this.info = info
        this.emit('InfoChanged', info)
      },
      error: (error: unknown) => this.deps.logger.e('Load Lottery desc failed.', error),
    })
  }
}
