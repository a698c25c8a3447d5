import { CentralHub } from '@/core/hub/CentralHub'
import { Terminal, TerminalType } from '@/core/terminal'

export interface KeyValueStore {
  getItem(key: string): string | undefined
  setItem(key: string, value: string): void
  removeItem(key: string): void
}

export interface StateLogger {
  i(text: string): void
  w(text: string, error?: unknown): void
  e(text: string, error?: unknown): void
}

/** What the holders take from the rest of the page. */
export interface StateEnvironment {
  kv: KeyValueStore
  logger: StateLogger
  /** The installation's "config.json". */
  localConfig(): Record<string, unknown>
  isWindows(): boolean
  randomBytes(count: number): Uint8Array
}

let current: StateEnvironment | undefined
const resets: Array<() => void> = []

export function setStateEnvironment(environment: StateEnvironment | undefined): void {
  current = environment
  for (const reset of resets) reset()
}

/** The holders' services; from CentralHub unless a test set others. */
export function stateEnv(): StateEnvironment {
  current ??= {
    kv: CentralHub.kvService,
    logger: CentralHub.loggerService,
    localConfig: () => CentralHub.configService.getLocalConfig(),
    isWindows: () => Terminal.type === TerminalType.WINDOWS,
    randomBytes: (count) => crypto.getRandomValues(new Uint8Array(count)),
  }
  return current
}

/** A singleton that a new environment (tests) starts over. */
export function singleton<T>(create: () => T): { get(): T; reset(): void } {
  let value: T | undefined
  const holder = {
    get: () => (value ??= create()),
    reset: () => {
      value = undefined
    },
  }
  resets.push(holder.reset)
  return holder
}
