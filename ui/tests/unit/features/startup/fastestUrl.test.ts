import { describe, expect, it } from 'vitest'
import { firstValueFrom, Observable, Subject } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { fastestUrl } from '@/features/startup/fastestUrl'

/** Probes the test settles by hand; `dropped` lists those given up. */
function probes() {
  const pending = new Map<string, Subject<void>>()
  const dropped: string[] = []
  const probe = (url: string) =>
    new Observable<void>((subscriber) => {
      const outcome = new Subject<void>()
      let settled = false
      pending.set(url, outcome)
      const inner = outcome.subscribe({
        complete: () => ((settled = true), subscriber.complete()),
        error: (error: unknown) => ((settled = true), subscriber.error(error)),
      })
      return () => {
        if (!settled) dropped.push(url)
        inner.unsubscribe()
      }
    })
  return { pending, dropped, probe }
}

describe('fastestUrl', () => {
  it('takes the first that answers after one failed, and drops the slower one', async () => {
    const { pending, dropped, probe } = probes()
    const result = firstValueFrom(fastestUrl(['a', 'b', 'c'], probe))
    pending.get('a')!.error(new Error('500'))
    pending.get('b')!.complete()
    expect(await result).toBe('b')
    expect(dropped).toEqual(['c'])
  })

  it('fails with the last failure when every address fails', async () => {
    const { pending, probe } = probes()
    const result = firstValueFrom(fastestUrl(['a', 'b'], probe))
    pending.get('b')!.error(new Error('first'))
    pending.get('a')!.error(new Error('last'))
    await expect(result).rejects.toThrow('last')
  })

  it('takes a single address without a probe, and fails on none', async () => {
    const { pending, probe } = probes()
    expect(await firstValueFrom(fastestUrl(['only'], probe))).toBe('only')
    expect(pending.size).toBe(0)
    const error = await firstValueFrom(fastestUrl([], probe)).catch((e: unknown) => e)
    expect(error).toBeInstanceOf(ApiError)
    expect((error as ApiError).message).toBe('Urls is empty')
  })
})
