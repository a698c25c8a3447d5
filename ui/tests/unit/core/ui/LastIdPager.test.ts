import { describe, expect, it, vi } from 'vitest'
import { Subject, of, throwError } from 'rxjs'
import { LastIdPager, PageNumberPager } from '@/core/ui/LastIdPager'

const entries = (from: number, count: number) => Array.from({ length: count }, (_, i) => ({ id: from + i }))

describe('LastIdPager', () => {
  it('asks each further page after the last id shown and ends at a short page', () => {
    const asked: [number, number | undefined][] = []
    const pages = [entries(100, 20), entries(80, 20), []]
    const pager = new LastIdPager({
      fetch: (num, lastId) => {
        asked.push([num, lastId])
        return of(pages.shift()!)
      },
      onError: vi.fn(),
    })
    pager.refresh()
    expect(pager.state).toMatchObject({ finished: false, loading: false, answered: true })
    pager.loadMore()
    expect(pager.state.finished).toBe(false)
    pager.loadMore()
    pager.loadMore()
    expect(asked).toEqual([
      [20, undefined],
      [20, 119],
      [20, 99],
    ])
    expect(pager.state.items).toHaveLength(40)
    expect(pager.state.finished).toBe(true)
  })

  it('replaces the list with the first page and marks an empty answer as answered', () => {
    const pages = [entries(1, 3), []]
    const pager = new LastIdPager({ fetch: () => of(pages.shift()!), onError: vi.fn() })
    expect(pager.state.answered).toBe(false)
    pager.refresh()
    pager.refresh()
    expect(pager.state).toMatchObject({ items: [], answered: true, finished: true })
  })

  it('stops at a failure until it is retried, and tells of the failure', () => {
    const onError = vi.fn()
    let fail = true
    const pager = new LastIdPager({
      fetch: () => (fail ? throwError(() => new Error('offline')) : of(entries(1, 5))),
      onError,
    })
    pager.loadMore()
    expect(pager.state).toMatchObject({ error: true, loading: false, answered: false })
    expect(onError).toHaveBeenCalledWith(new Error('offline'))
    fail = false
    pager.loadMore()
    expect(pager.state.items).toHaveLength(0)
    pager.retry()
    expect(pager.state).toMatchObject({ error: false, finished: true })
    expect(pager.state.items).toHaveLength(5)
  })

  it('cancels the running request when disposed', () => {
    const answer = new Subject<{ id: number }[]>()
    const pager = new LastIdPager({ fetch: () => answer, onError: vi.fn() })
    pager.refresh()
    expect(answer.observed).toBe(true)
    pager.dispose()
    expect(answer.observed).toBe(false)
  })
})

describe('PageNumberPager', () => {
  it('asks pages 1, 2, ... and starts over at 1 on a refresh', () => {
    const asked: [number, number][] = []
    const pages = [entries(1, 20), entries(21, 5), entries(1, 2)]
    const pager = new PageNumberPager({
      fetch: (page, num) => {
        asked.push([page, num])
        return of(pages.shift()!)
      },
      onError: vi.fn(),
    })
    pager.refresh()
    pager.loadMore()
    expect(pager.state).toMatchObject({ finished: true })
    expect(pager.state.items).toHaveLength(25)
    pager.refresh()
    expect(pager.state.items).toHaveLength(2)
    expect(asked).toEqual([
      [1, 20],
      [2, 20],
      [1, 20],
    ])
  })
})
