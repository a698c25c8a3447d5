import type { Observable } from 'rxjs'
import { SerialSubscription } from '@/lib/SerialSubscription'
import { instanceSlot } from '@/state/singleton'

/** Shared by the tasks of one chain. */
export interface InitPayload {
  /** A server-configuration address typed into the hidden address dialog. */
  check_version_url?: string
}

/** What a task's dialogs may ask of the chain. */
export interface ChainControl {
  /** Runs the same task again. */
  retry(): void
  /** Runs the chain again from the task before this one. */
  restartFromPrevious(): void
  /** The task waits on the service (true) or no longer does (false): a long wait gets a word on the splash. */
  waitingOnService(waiting: boolean): void
}

export interface InitTask {
  /** Completes when the chain may go on; a failure is the task's own business (its dialog). */
  run(payload: InitPayload, chain: ChainControl): Observable<void>
}

export interface InitListener {
  onInitFinished(): void
  /** The chain has waited on the service for a while (true), or no longer waits (false). */
  onLongWait?(waiting: boolean): void
}

/** How long the splash spins on the service without a word. */
export const LONG_WAIT_MS = 5000

const slot = instanceSlot<InitTaskManager>('InitTaskManager')

/** The start-up chain: its tasks one after another, each free to hold it with a dialog. */
export class InitTaskManager {
  static readonly getInstance = slot.get

  static readonly create = (tasks: readonly InitTask[]) => slot.set(new InitTaskManager(tasks))

  private finished = false
  private currentTaskIndex = -1
  private readonly payload: InitPayload = {}
  private listener: InitListener | undefined
  private readonly running = new SerialSubscription()
  private waitTimer: ReturnType<typeof setTimeout> | undefined
  private longWait = false

  constructor(private readonly tasks: readonly InitTask[]) {}

  isFinished(): boolean {
    return this.finished
  }

  /** The task running or waiting on its dialog; -1 while idle or finished. */
  get taskIndex(): number {
    return this.currentTaskIndex
  }

  attach(listener: InitListener): void {
    if (this.finished) {
      setTimeout(() => listener.onInitFinished(), 0)
      return
    }
    this.listener = listener
    if (this.currentTaskIndex === -1) this.runTask(0)
  }

  private runTask(index: number): void {
    this.running.cancel()
    this.setWaiting(false)
    if (index >= this.tasks.length) {
      this.finished = true
      this.currentTaskIndex = -1
      const listener = this.listener
      this.listener = undefined
      listener?.onInitFinished()
      return
    }
    this.currentTaskIndex = index
    const chain: ChainControl = {
      retry: () => this.runTask(index),
      restartFromPrevious: () => this.runTask(Math.max(0, index - 1)),
      waitingOnService: (waiting) => {
        if (this.currentTaskIndex === index) this.setWaiting(waiting)
      },
    }
    this.running.start(this.tasks[index]!.run(this.payload, chain), {
      // A task of an earlier round that completes late must not move the chain.
      complete: () => {
        if (this.currentTaskIndex === index) this.runTask(index + 1)
      },
      error: () => undefined,
    })
  }

  private setWaiting(waiting: boolean): void {
    clearTimeout(this.waitTimer)
    this.waitTimer = undefined
    if (waiting) {
      this.waitTimer = setTimeout(() => this.setLongWait(true), LONG_WAIT_MS)
      return
    }
    this.setLongWait(false)
  }

  private setLongWait(waiting: boolean): void {
    if (waiting === this.longWait) return
    this.longWait = waiting
    this.listener?.onLongWait?.(waiting)
  }
}
