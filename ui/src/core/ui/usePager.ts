import { onBeforeUnmount } from 'vue'
import type { Observable } from 'rxjs'
import { CentralHub } from '@/core/hub/CentralHub'
import { LastIdPager, PageNumberPager, type ListPager } from '@/core/ui/LastIdPager'

/** A list page's pager: the first page asked at once, failures toasted, the request cancelled with the page. */
function usePager<T>(pager: ListPager<T>) {
  pager.refresh()
  onBeforeUnmount(() => pager.dispose())
  return pager
}

const toastError = (error: unknown) => CentralHub.toastService.toastError(error)

export function useLastIdPager<T extends { id: number }>(
  fetch: (num: number, lastId?: number) => Observable<readonly T[]>,
) {
  return usePager(new LastIdPager<T>({ fetch, onError: toastError }))
}

export function usePageNumberPager<T>(fetch: (page: number, num: number) => Observable<readonly T[]>) {
  return usePager(new PageNumberPager<T>({ fetch, onError: toastError }))
}
