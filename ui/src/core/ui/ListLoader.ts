import { reactive } from 'vue'
import type { Observable, Subscription } from 'rxjs'

export type ListStatus = 'idle' | 'loading' | 'loaded' | 'failed'

export interface ListLoaderState<T> {
  items: T[]
  status: ListStatus
}

/**
 * A list the service hands out whole in one answer. A new load replaces a running one; a
 * cancelled load leaves what was shown before.
 */
export class ListLoader<T> {
  readonly state: ListLoaderState<T>
  private running: Subscription | undefined
  private before: ListStatus = 'idle'

  constructor(
    private readonly deps: {
      fetch(): Observable<readonly T[]>
      onError(error: unknown): void
    },
  ) {
    this.state = reactive({ items: [], status: 'idle' }) as ListLoaderState<T>
  }

  load(): void {
    this.cancel()
    const state = this.state
    this.before = state.status
    state.status = 'loading'
    this.running = this.deps.fetch().subscribe({
      next: (items) => {
        state.items = [...items]
        state.status = 'loaded'
      },
      error: (error: unknown) => {
        this.running = undefined
        state.status = 'failed'
        this.deps.onError(error)
      },
      complete: () => (this.running = undefined),
    })
  }

  /** Stops a running load (the page is hidden or gone). */
  cancel(): void {
    if (!this.running) return
    this.running.unsubscribe()
    this.running = undefined
    if (this.state.status === 'loading') this.state.status = this.before
  }

  /** Forgets the list (the user signed out). */
  clear(): void {
    this.cancel()
    this.state.items = []
    this.state.status = 'idle'
  }
}
