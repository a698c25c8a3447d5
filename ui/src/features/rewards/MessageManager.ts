import { tap, type Observable, type Subscription } from 'rxjs'
import { Emitter } from '@/lib/Emitter'
import type { UserMessage } from '@/features/account'
import { instanceSlot } from '@/state/singleton'

export interface MessageManagerDeps {
  signIn: Pick<Emitter<{ Login: unknown; Logout: unknown }>, 'on'> & { isLogined(): boolean }
  focus: Pick<Emitter<{ FocusedChanged: boolean }>, 'on' | 'off'> & { isAppFocused(): boolean }
  /** `/api/user/message/unread`. */
  fetchUnread(): Observable<number>
  /** `/api/user/message/list`. */
  fetchList(): Observable<UserMessage[]>
  logger: { e(text: string, error?: unknown): void }
}

const slot = instanceSlot<MessageManager>('MessageManager')

/** The count of the user's unread messages, kept fresh while someone is signed in. */
export class MessageManager extends Emitter<{ UnreadNumChanged: number }> {
  static readonly create = (deps: MessageManagerDeps) => slot.set(new MessageManager(deps))

  static readonly getInstance = slot.get

  static readonly reset = slot.reset

  private unread = 0
  private started = false
  private watching = false
  private running: Subscription | undefined
  private readonly onFocus = (focused: boolean) => {
    if (focused) this.load()
  }

  private constructor(private readonly deps: MessageManagerDeps) {
    super()
  }

  getUnreadNum(): number {
    return this.unread
  }

  start(): void {
    if (this.started) return
    this.started = true
    const { signIn } = this.deps
    if (signIn.isLogined()) this.watch()
    signIn.on('Login', () => this.watch())
    signIn.on('Logout', () => {
      this.cancel()
      this.watching = false
      this.deps.focus.off('FocusedChanged', this.onFocus)
      this.setUnread(0)
    })
  }

  /** The messages; reading them leaves none unread, whatever a count asked before them answers. */
  getList(): Observable<UserMessage[]> {
    return this.deps.fetchList().pipe(
      tap(() => {
        this.cancel()
        this.setUnread(0)
      }),
    )
  }

  private watch(): void {
    if (!this.watching) {
      this.watching = true
      this.deps.focus.on('FocusedChanged', this.onFocus)
    }
    this.load()
  }

  private load(): void {
    if (!this.deps.signIn.isLogined() || !this.deps.focus.isAppFocused()) return
    this.cancel()
    this.running = this.deps.fetchUnread().subscribe({
      next: (count) => this.setUnread(count),
      error: (error: unknown) => this.deps.logger.e('Load message unread failed.', error),
    })
  }

  private cancel(): void {
    this.running?.unsubscribe()
    this.running = undefined
  }

  private setUnread(count: number): void {
    if (count === this.unread) return
    this.unread = count
    this.emit('UnreadNumChanged', count)
  }
}
