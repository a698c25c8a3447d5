// Which rule file the core gets: by the kind of user, the proxy mode and the route.
import { ClashMode, Route } from '@/records/enums'

export type RuleSourceName = 'in' | 'out' | 'global' | 'blackIn' | 'blackOut' | 'blackGlobal'

export interface RuleChoice {
  /** The downloaded file of this source, when it has one. */
  source: RuleSourceName
  /** Else this file of the installation, below the assets folder. */
  builtIn: string[]
}

/** Black-listed users, and everyone while nobody is signed in, get the black-list set. */
export function chooseRule(black: boolean, mode: ClashMode | undefined, route: Route): RuleChoice {
  const file = mode === ClashMode.GLOBAL ? 'global' : route === Route.IN ? 'in' : 'out'
  const source = (black ? `black${file[0]!.toUpperCase()}${file.slice(1)}` : file) as RuleSourceName
  return { source, builtIn: ['rules', ...(black ? ['black'] : []), `${file}.yaml`] }
}
