import { findPageApi } from './pageApi'
import { createShell } from './shell'
import type { Shell } from './types'

export type * from './types'
export { Commands, Events, HTTP_CANCELLED } from './commands'
export { createShell } from './shell'

let current: Shell | undefined

/** The page's shell; built over the injected page API on first use. */
export function getShell(): Shell {
  current ??= createShell(findPageApi())
  return current
}
