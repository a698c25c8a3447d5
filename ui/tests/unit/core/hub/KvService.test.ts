import { describe, expect, it, vi } from 'vitest'
import type { DurableCopy } from '@/core/hub/durableCopy'
import { KvService } from '@/core/hub/services'

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

/** Local storage as a map; `lose` forgets writes the way an engine killed before its lazy flush does. */
function memoryStorage(entries: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(entries))
  return {
    get length() {
      return map.size
    },
    key: (i) => [...map.keys()][i] ?? null,
    getItem: (key) => map.get(key) ?? null,
    setItem: (key, value) => void map.set(key, value),
    removeItem: (key) => void map.delete(key),
    clear: () => map.clear(),
  }
}

function memoryCopy(): DurableCopy & { entries: Map<string, string | null> | undefined } {
  const copy = {
    entries: undefined as Map<string, string | null> | undefined,
    readAll: async () => (copy.entries ? new Map(copy.entries) : undefined),
    replaceAll: async (entries: Map<string, string>) => void (copy.entries = new Map(entries)),
    put: async (key: string, value: string | null) => void copy.entries!.set(key, value),
  }
  return copy
}

describe('the stored entries', () => {
  it('come back at the next start as they were last written, whatever local storage kept', async () => {
    const copy = memoryCopy()
    const first = new KvService(memoryStorage({ statement: 'seen' }), copy)
    await first.restore()
    first.setItem('token', 'abc')
    first.setItem('user', '{"id":1}')
    first.removeItem('statement')
    await settle()
    // The engine was killed before it wrote local storage: it has the state of before the sign-in.
    // An entry some other code wrote there is left alone.
    const stale = memoryStorage({ statement: 'seen', other: 'x' })
    const next = new KvService(stale, copy)
    await next.restore()
    expect(next.getItem('token')).toBe('abc')
    expect(next.getItem('user')).toBe('{"id":1}')
    expect(next.getItem('statement')).toBeUndefined()
    expect(next.getItem('other')).toBe('x')
  })

  it('are copied whole at the first start with a copy', async () => {
    const copy = memoryCopy()
    await new KvService(memoryStorage({ a: '1', b: '2' }), copy).restore()
    expect(copy.entries).toEqual(
      new Map([
        ['a', '1'],
        ['b', '2'],
      ]),
    )
  })

  it('stay readable from local storage when the copy fails, and the failure is logged', async () => {
    const failing: DurableCopy = {
      readAll: () => Promise.reject(new Error('no database')),
      replaceAll: () => Promise.reject(new Error('no database')),
      put: () => Promise.reject(new Error('disk full')),
    }
    const logError = vi.fn()
    const kv = new KvService(memoryStorage({ a: '1' }), failing, logError)
    await kv.restore()
    kv.setItem('a', '2')
    await settle()
    expect(kv.getItem('a')).toBe('2')
    expect(logError.mock.calls.map(([text]) => text)).toEqual(['Restore the stored entries failed', 'Store a failed'])
  })
})
