import { describe, expect, it, vi } from 'vitest'
import type { CopyContents, DurableCopy } from '@/core/hub/durableCopy'
import { KvService, WRITE_COUNT_KEY } from '@/core/hub/KvService'

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

/** Local storage as a map. */
function memoryStorage(entries: Record<string, string> = {}): Storage & { map: Map<string, string> } {
  const map = new Map(Object.entries(entries))
  return {
    map,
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

/**
 * The copy as IndexedDB keeps it, counting the writes it holds every one of; `failing` makes
 * every write fail, `lose` drops the next puts as a renderer that ended before them does.
 */
function memoryCopy() {
  const copy = {
    contents: undefined as CopyContents | undefined,
    failing: false,
    lose: 0,
    readAll: async () => copy.contents && { entries: new Map(copy.contents.entries), whole: copy.contents.whole },
    replaceAll: async (entries: Map<string, string>, whole: number) => {
      if (copy.failing) throw new Error('disk full')
      copy.contents = { entries: new Map(entries), whole }
    },
    put: async (key: string, value: string | null, write: number) => {
      if (copy.failing) throw new Error('disk full')
      if (copy.lose > 0) {
        copy.lose--
        return new Promise<boolean>(() => undefined)
      }
      copy.contents!.entries.set(key, value)
      if (copy.contents!.whole !== write - 1) return false
      copy.contents!.whole = write
      return true
    },
  }
  return copy satisfies DurableCopy
}

/** A client that signed in and out; `fault` breaks the copy write of the sign-out. */
async function signInThenOut(fault: (copy: ReturnType<typeof memoryCopy>) => void) {
  const copy = memoryCopy()
  const storage = memoryStorage({ statement: 'seen' })
  const first = new KvService(storage, copy, vi.fn())
  await first.restore()
  first.setItem('token', 'abc')
  await settle()
  fault(copy)
  first.removeItem('token')
  await settle()
  return { copy, storage }
}

describe('the stored entries', () => {
  it('come back at the next start as they were last written, when local storage lost the last writes', async () => {
    const copy = memoryCopy()
    const storage = memoryStorage({ statement: 'seen' })
    const first = new KvService(storage, copy)
    await first.restore()
    first.setItem('token', 'abc')
    first.setItem('user', '{"id":1}')
    first.removeItem('statement')
    await settle()
    // The engine was killed before it wrote local storage: it has the state of before the sign-in.
    // An entry some other code wrote there is left alone.
    const stale = memoryStorage({ statement: 'seen', other: 'x', [WRITE_COUNT_KEY]: '0' })
    const next = new KvService(stale, copy)
    await next.restore()
    expect(next.getItem('token')).toBe('abc')
    expect(next.getItem('user')).toBe('{"id":1}')
    expect(next.getItem('statement')).toBeUndefined()
    expect(next.getItem('other')).toBe('x')
    expect(stale.map.get(WRITE_COUNT_KEY)).toBe('3')
  })

  // A sign-out the copy did not take must not be undone at the next start.
  it.each([
    { name: 'the copy write failed', fault: (copy: ReturnType<typeof memoryCopy>) => (copy.failing = true) },
    {
      name: 'the renderer ended between the two writes',
      fault: (copy: ReturnType<typeof memoryCopy>) => (copy.lose = 1),
    },
  ])('lose to local storage when $name, until the copy is whole again', async ({ fault }) => {
    const { copy, storage } = await signInThenOut(fault)
    copy.failing = false
    copy.lose = 0
    const next = new KvService(storage, copy, vi.fn(), vi.fn())
    await next.restore()
    expect(next.getItem('token')).toBeUndefined()
    // Made whole from local storage: from now on it wins again.
    expect(copy.contents).toEqual({ entries: new Map([['statement', 'seen']]), whole: 2 })
  })

  it('are copied whole again once a failed copy write is followed by one that succeeds', async () => {
    const copy = memoryCopy()
    const storage = memoryStorage()
    const kv = new KvService(storage, copy, vi.fn())
    await kv.restore()
    copy.failing = true
    kv.setItem('a', '1')
    await settle()
    copy.failing = false
    kv.setItem('b', '2')
    await settle()
    await settle()
    expect(copy.contents).toEqual({
      entries: new Map([
        ['a', '1'],
        ['b', '2'],
      ]),
      whole: 2,
    })
  })

  it('are copied whole at the first start with a copy, and a copy that did not count starts counting', async () => {
    const copy = memoryCopy()
    await new KvService(memoryStorage({ a: '1', b: '2' }), copy).restore()
    expect(copy.contents).toEqual({
      entries: new Map([
        ['a', '1'],
        ['b', '2'],
      ]),
      whole: 0,
    })
    copy.contents = { entries: new Map([['a', '3']]), whole: undefined }
    const storage = memoryStorage({ a: '1' })
    await new KvService(storage, copy).restore()
    expect(storage.getItem('a')).toBe('3')
    expect(copy.contents.whole).toBe(0)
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
    expect(logError.mock.calls.map(([text]) => text)).toEqual([
      'Restore the stored entries failed',
      'Store a failed',
      'Make the stored copy whole failed',
    ])
  })
})
