import { CentralHub } from '@/core/hub/CentralHub'
import { Terminal, TerminalType } from '@/core/terminal'
import { resetSingletons } from './singleton'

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

export function setStateEnvironment(environment: StateEnvironment | undefined): void {
  current = environment
  resetSingletons()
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
