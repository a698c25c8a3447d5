import { setStateEnvironment, type StateEnvironment } from '@/state/environment'

/** Holders over an in-memory store; `logs` records what they logged. */
export function fakeState(
  entries: Record<string, string> = {},
  options: { windows?: boolean; config?: Record<string, unknown> } = {},
) {
  const store = new Map(Object.entries(entries))
  const logs: { level: 'i' | 'w' | 'e'; text: string }[] = []
  let seed = 0
  const env: StateEnvironment = {
    kv: {
      getItem: (key) => store.get(key),
      setItem: (key, value) => void store.set(key, value),
      removeItem: (key) => void store.delete(key),
    },
    logger: {
      i: (text) => logs.push({ level: 'i', text }),
      w: (text) => logs.push({ level: 'w', text }),
      e: (text) => logs.push({ level: 'e', text }),
    },
    localConfig: () => options.config ?? {},
    isWindows: () => options.windows ?? false,
    randomBytes: (count) => Uint8Array.from({ length: count }, () => seed++),
  }
  setStateEnvironment(env)
  return { store, logs, json: (key: string) => JSON.parse(store.get(key) ?? 'null') as unknown }
}
