import { onBeforeUnmount } from 'vue'
import type { Observable } from 'rxjs'
import { CentralHub } from '@/core/hub/CentralHub'
import { ListLoader } from '@/core/ui/ListLoader'

/** A list answered whole, asked once when the page opens and cancelled when it closes. */
export function useWholeList<T>(fetch: () => Observable<readonly T[]>): ListLoader<T> {
  const loader = new ListLoader<T>({ fetch, onError: (error) => CentralHub.toastService.toastError(error) })
  loader.load()
  onBeforeUnmount(() => loader.cancel())
  return loader
}
