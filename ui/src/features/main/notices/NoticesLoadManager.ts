import type { Observable, Subscription } from 'rxjs'
import { Emitter } from '@/lib/Emitter'
import { NoticesBean } from '@/records/hall'
import { instanceSlot } from '@/state/singleton'
import type { EventSource, Logger, WindowFocus } from '../ports'
import type { Notices } from './notices'

export interface NoticesLoadDeps {
  /** `/api/hall/notices`. */
  fetch(): Observable<Notices>
  focus: WindowFocus
  /** The sign-in: a new token (or none) asks again. */
  signIn: EventSource<{ SignInChanged: void }>
  logger: Logger
}

const slot = instanceSlot<NoticesLoadManager>('NoticesLoadManager')

/**
 * Keeps the service's notices fresh: a load whenever the window gains the focus, and whenever the
 * sign-in changes (a load refused for a stale token is asked again once it is dropped).
 */
export class NoticesLoadManager extends Emitter<{ NoticesChanged: Notices }> {
  static readonly getInstance = slot.get

  static readonly create = (deps: NoticesLoadDeps) => slot.set(new NoticesLoadManager(deps))

  static readonly reset = slot.reset

  private notices: Notices | undefined
  private running: Subscription | undefined
  private started = false

  private constructor(private readonly deps: NoticesLoadDeps) {
    super()
  }

  getNotices(): Notices | undefined {
    return this.notices
  }

  start(): void {
    if (this.started) return
    this.started = true
    if (this.deps.focus.isAppFocused()) this.load()
    this.deps.focus.on('FocusedChanged', (focused) => (focused ? this.load() : this.cancel()))
    this.deps.signIn.on('SignInChanged', () => {
      if (this.deps.focus.isAppFocused()) this.load()
    })
  }

  private load(): void {
    this.cancel()
    this.running = this.deps.fetch().subscribe({
      next: (notices) => {
        if (NoticesBean.equals(this.notices, notices)) return
        this.notices = notices
        this.emit('NoticesChanged', notices)
      },
      error: (error: unknown) => this.deps.logger.e('Load notices failed.', error),
    })
  }

  private cancel(): void {
    this.running?.unsubscribe()
    this.running = undefined
  }
}
