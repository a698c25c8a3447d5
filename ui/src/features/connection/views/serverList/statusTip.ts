// The tip above the server list: whether the list is loading or being applied to the core, or
// failed to. The loading tip stays long enough to be read before a failure replaces it.
import { ServerApplyState } from '../../ClashConfigManager'
import { LoadState } from '../../VPNRepository'

/** 'failed': the list did not load; 'applyFailed': it loaded, but the core did not take it. */
export type Tip = 'none' | 'loading' | 'failed' | 'applyFailed'

export interface ListStates {
  load: LoadState
  apply: ServerApplyState
}

/** The loading tip is shown at least this long, ms. */
export const MIN_LOADING_TIP_MS = 1000

export function tipOf({ load, apply }: ListStates): Tip {
  if (load === LoadState.LOADING) return 'loading'
  if (load !== LoadState.LOAD_SUCCESS) return 'failed'
  if (apply === ServerApplyState.APPLYING) return 'loading'
  return apply === ServerApplyState.APPLY_FAILED ? 'applyFailed' : 'none'
}

/**
 * What a tap on the failure tip asks of the loader: after a failed load, a plain load; after a
 * failed apply, a forced one (the same list is announced again, so it is applied once more).
 */
export function retryForce({ load }: ListStates): boolean {
  return load === LoadState.LOAD_SUCCESS
}

export interface StatusTipDeps {
  read(): ListStates
  now(): number
  /** Runs `fn` after `ms`; the returned function cancels it. */
  later(fn: () => void, ms: number): () => void
  /** `at`: the instant on `now`'s clock the rule counts this tip from. */
  show(tip: Tip, at: number): void
}

/** Follows the two states and shows the tip, holding the loading tip for its minimum time. */
export class StatusTip {
  private shown: Tip | undefined
  private lastLoad: LoadState | undefined
  private loadingSince = 0
  private cancelPending: (() => void) | undefined

  constructor(private readonly deps: StatusTipDeps) {}

  /** Looks at the states again; call it on every change of either. */
  update(): void {
    const states = this.deps.read()
    const now = this.deps.now()
    const wanted = tipOf(states)
    const loadBegan = states.load === LoadState.LOADING && this.lastLoad !== LoadState.LOADING
    this.lastLoad = states.load
    if (wanted === 'loading') {
      if (this.shown !== 'loading' || loadBegan) this.loadingSince = now
      this.cancel()
      this.setShown('loading', now)
      return
    }
    if (this.shown === 'loading') {
      const left = MIN_LOADING_TIP_MS - (now - this.loadingSince)
      if (left > 0) {
        this.cancelPending ??= this.deps.later(() => {
          this.cancelPending = undefined
          this.update()
        }, left)
        return
      }
    }
    this.setShown(wanted, now)
  }

  /** The view is closing: a pending look is dropped. */
  close(): void {
    this.cancel()
  }

  private cancel(): void {
    this.cancelPending?.()
    this.cancelPending = undefined
  }

  private setShown(tip: Tip, at: number): void {
    if (tip === this.shown) return
    this.shown = tip
    this.deps.show(tip, at)
  }
}
