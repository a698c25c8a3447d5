import { findPageApi } from './pageApi'
import { createShell } from './shell'
import { readStartValues } from './startValues'
import type { Shell } from './types'

export type * from './types'
export { Commands, Events, HTTP_CANCELLED } from './commands'
export { createShell } from './shell'
export { readStartValues, type StartValues } from './startValues'

let current: Shell | undefined

/** The page's shell; built over the injected page API and this load's start values on first use. */
export function getShell(): Shell {
  current ??= createShell(findPageApi(), readStartValues())
  return current
}
