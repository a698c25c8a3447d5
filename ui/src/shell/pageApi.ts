/** The global object the native shell injects before any page script runs (see README.md). */
export interface PageApi {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>
}

export const PAGE_API_GLOBAL = '__MORVANE__'

declare global {
  interface Window {
    [PAGE_API_GLOBAL]?: PageApi
  }
}

export function findPageApi(): PageApi {
  const api = typeof window === 'undefined' ? undefined : window[PAGE_API_GLOBAL]
  if (!api || typeof api.invoke !== 'function' || typeof api.listen !== 'function') {
    throw new Error(`The page API (window.${PAGE_API_GLOBAL}) is missing`)
  }
  return api
}
