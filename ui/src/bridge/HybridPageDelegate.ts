// What the app:: handlers need of the page's singletons. The bootstrap hands in an object that
// reaches the repositories and managers; tests hand in a recording one.
import type { NodeStatus } from '@/records/enums'

/** Why a tray item does not do what it says: the sign-in comes first, or the page says why. */
export type TrayRefusal = { kind: 'login' } | { kind: 'shown'; show(): void }

export interface HybridPageDelegate {
  getMode(): string | undefined
  setMode(mode: 'global' | 'rule'): void
  /** The display server list {labels}. */
  getServers(): unknown
  /** {label, node}, or nothing when no server is chosen. */
  getActiveServer(): unknown
  activeServer(server: { labelCode: string; name: string }): Promise<void>
  isClashStarted(): boolean
  startClash(): Promise<void>
  stopClash(): Promise<void>
  getEnableTun(): boolean
  setEnableTun(enable: boolean): Promise<void>
  getNodeDelay(name: string): number | undefined
  delayTestAll(): void
  isLoggedIn(): boolean
  /** Opens the login page unless a login is already under way. */
  confirmLogin(): void
  /** The home switch's connect checks: nothing when the core may start. */
  connectRefusal(): TrayRefusal | undefined
  /** The server list's rule for choosing a node of this status: nothing when it may be chosen. */
  serverChoiceRefusal(status: NodeStatus): TrayRefusal | undefined
}

type DelegatePart = Partial<HybridPageDelegate>

/**
 * One delegate over the parts the page modules give. Each operation has one owner; an operation
 * no module gives yet fails when the native side calls it, naming what is missing.
 */
export function composeDelegate(parts: readonly { owner: string; part: DelegatePart }[]): HybridPageDelegate {
  const owners = new Map<string, { owner: string; part: DelegatePart }>()
  for (const entry of parts) {
    for (const key of Object.keys(entry.part)) {
      const first = owners.get(key)
      if (first) throw new Error(`The page operation ${key} is given by two modules: ${first.owner} and ${entry.owner}`)
      owners.set(key, entry)
    }
  }
  return new Proxy({} as HybridPageDelegate, {
    get(_target, key) {
      if (typeof key !== 'string') return undefined
      const entry = owners.get(key)
      if (!entry) {
        return () => {
          throw new Error(`No page module handles ${key}`)
        }
      }
      const value = entry.part[key as keyof HybridPageDelegate]
      return typeof value === 'function' ? (value as (...args: unknown[]) => unknown).bind(entry.part) : value
    },
  })
}
