import { reactive } from 'vue'
import type { Observable, Subscription } from 'rxjs'

/**
 * A log that the service hands out page by page: the first page is asked without a last id, each
 * further one with the id of the last entry shown; a short page is the last one.
 */
export interface LastIdPagerDeps<T extends { id: number }> {
  fetch(num: number, lastId: number | undefined): Observable<readonly T[]>
  onError(error: unknown): void
}

export interface LastIdPagerState<T> {
  items: T[]
  loading: boolean
  finished: boolean
  error: boolean
  /** A page has been answered: an empty list is then really empty. */
  answered: boolean
}

export class LastIdPager<T extends { id: number }> {
  readonly state: LastIdPagerState<T>
  private running: Subscription | undefined

  constructor(
    private readonly deps: LastIdPagerDeps<T>,
    readonly pageSize = 20,
  ) {
    this.state = reactive({
      items: [],
      loading: false,
      finished: false,
      error: false,
      answered: false,
    }) as LastIdPagerState<T>
  }

  /** The first page, replacing whatever is shown. */
  refresh(): void {
    this.load(true)
  }

  /** The next page; nothing while one is on its way, after the last one or after a failure. */
  loadMore(): void {
    const { loading, finished, error } = this.state
    if (loading || finished || error) return
    this.load(this.state.items.length === 0)
  }

  /** Clears a failure and asks again. */
  retry(): void {
    this.state.error = false
    this.load(this.state.items.length === 0)
  }

  /** The page is leaving: the running request is cancelled. */
  dispose(): void {
    this.running?.unsubscribe()
    this.running = undefined
  }

  private load(first: boolean): void {
    this.dispose()
    const state = this.state
    state.loading = true
    state.error = false
    const lastId = first ? undefined : state.items.at(-1)?.id
    this.running = this.deps.fetch(this.pageSize, lastId).subscribe({
      next: (page) => {
        state.items = first ? [...page] : [...state.items, ...page]
        state.finished = page.length < this.pageSize
        state.answered = true
      },
      error: (error: unknown) => {
        state.loading = false
        state.error = true
        this.deps.onError(error)
      },
      complete: () => (state.loading = false),
    })
  }
}
