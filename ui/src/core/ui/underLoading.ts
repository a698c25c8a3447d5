import { defer, finalize, type Observable } from 'rxjs'
import { CentralHub } from '@/core/hub/CentralHub'

/** The loading overlay for as long as the stream runs (also when it fails or is left). */
export function underLoading<T>(stream: Observable<T>): Observable<T> {
  return defer(() => {
    const loading = CentralHub.loadingService
    loading.showLoading()
    return stream.pipe(finalize(() => loading.hideLoading()))
  })
}
