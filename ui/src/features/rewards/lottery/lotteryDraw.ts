import type { Observable } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'

/** Which dialog answers a draw. */
export type LotteryOutcome = { kind: 'success'; prize: string } | { kind: 'notDuring' } | { kind: 'completed' }

export interface LotteryDrawDeps {
  confirmLogin(onSignedIn: () => void): void
  /** The draw under the loading overlay: the prize. */
  draw(): Observable<string>
  showOutcome(outcome: LotteryOutcome): void
  toastError(error: unknown): void
}

/** The lottery's own refusals; anything else is an error to toast. */
export function outcomeOfError(error: unknown): LotteryOutcome | undefined {
  if (!(error instanceof ApiError)) return undefined
  if (error.code === ApiErrorCode.LOTTERY_NOT_DURING) return { kind: 'notDuring' }
  if (error.code === ApiErrorCode.LOTTERY_COMPLETED) return { kind: 'completed' }
  return undefined
}

/** A tap on the lottery button: signed in first, then the draw and its dialog. */
export function drawLottery(deps: LotteryDrawDeps): void {
  deps.confirmLogin(() =>
    deps.draw().subscribe({
      next: (prize) => deps.showOutcome({ kind: 'success', prize }),
      error: (error: unknown) => {
        const outcome = outcomeOfError(error)
        if (outcome) deps.showOutcome(outcome)
        else deps.toastError(error)
      },
    }),
  )
}
