import { Observable, of, type Subscription } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'

/**
 * The first address whose probe succeeds; the other probes are dropped then. A single address is
 * taken without a probe; the race fails only when every probe failed, with the last failure.
 */
export function fastestUrl(urls: readonly string[], probe: (url: string) => Observable<unknown>): Observable<string> {
  if (urls.length === 0) {
    return new Observable((subscriber) => subscriber.error(new ApiError(ApiErrorCode.FAILED, 'Urls is empty')))
  }
  if (urls.length === 1) return of(urls[0]!)
  return new Observable<string>((subscriber) => {
    const probes: Subscription[] = []
    let failures = 0
    const stopAll = () => probes.forEach((p) => p.unsubscribe())
    for (const url of urls) {
      if (subscriber.closed) break
      probes.push(
        probe(url).subscribe({
          complete: () => {
            if (subscriber.closed) return
            subscriber.next(url)
            subscriber.complete()
            stopAll()
          },
          error: (error: unknown) => {
            if (++failures === urls.length) subscriber.error(error)
          },
        }),
      )
    }
    return stopAll
  })
}
