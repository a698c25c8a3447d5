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

/** A list handed out page by page; `fetch` gets the entries shown so far (none for the first page). */
export interface ListPagerDeps<T> {
  fetch(num: number, shown: readonly T[]): Observable<readonly T[]>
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

/** Pages of a list: each answer of fewer than `pageSize` entries is the last. */
export class ListPager<T> {
  readonly state: LastIdPagerState<T>
  private running: Subscription | undefined

  constructor(
    private readonly deps: ListPagerDeps<T>,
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
    this.running = this.deps.fetch(this.pageSize, first ? [] : state.items).subscribe({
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

export class LastIdPager<T extends { id: number }> extends ListPager<T> {
  constructor(deps: LastIdPagerDeps<T>, pageSize = 20) {
    super(
      { fetch: (num, shown) => deps.fetch(num, shown.at(-1)?.id), onError: (error) => deps.onError(error) },
      pageSize,
    )
  }
}

/** Pages asked by number from 1; a new first page replaces the list, later ones add to it. */
export class PageNumberPager<T> extends ListPager<T> {
  constructor(
    deps: { fetch(page: number, num: number): Observable<readonly T[]>; onError(error: unknown): void },
    pageSize = 20,
  ) {
    super(
      {
        fetch: (num, shown) => deps.fetch(Math.floor(shown.length / num) + 1, num),
        onError: (error) => deps.onError(error),
      },
      pageSize,
    )
  }
}
