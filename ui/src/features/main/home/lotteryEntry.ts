// The home tab's lottery button shows the rewards feature's lottery: that feature gives the
// lottery here, with its state and its draw. Until it does, the button stays hidden.
import type { EventSource } from '../ports'

export interface LotteryInfo {
  status: boolean
  desc?: string
}

export interface LotteryEntry extends EventSource<{ InfoChanged: LotteryInfo | undefined }> {
  getInfo(): LotteryInfo | undefined
  /** The draw, with its sign-in check and its dialogs. */
  draw(): void
}

let entry: LotteryEntry | undefined

export function provideLotteryEntry(lottery: LotteryEntry | undefined): void {
  entry = lottery
}

export function lotteryEntry(): LotteryEntry | undefined {
  return entry
}
