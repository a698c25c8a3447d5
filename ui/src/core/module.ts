// How a feature joins the page. Each feature folder exports one PageModule; main.ts lists the
// modules and the bootstrap runs each hook of every module at its step of the start, in list order.
import type { HybridManager } from '@/bridge/HybridManager'
import type { HybridPageDelegate } from '@/bridge/HybridPageDelegate'
import type { UiLanguage } from '@/i18n'
import type { Shell } from '@/shell'
import type { LoginChecker } from './router/LoginInterceptor'
import type { RouterImpl } from './router/RouterImpl'
import type { RouteName, ViewLoader, ViewTable } from './router/routes'

/** What the start hands the modules once the platform services and the router exist. */
export interface PageContext {
  shell: Shell
  hybrid: HybridManager
  router: RouterImpl
  language: UiLanguage
}

type Step = (context: PageContext) => Promise<void> | void

export interface PageModule {
  /** Shown in start-up failures and conflicts. */
  readonly name: string
  /** The routed views this module owns. */
  readonly views?: ViewTable
  /**
   * The code of the screens a start shows first (the splash page, the main screen and its home
   * tab): the bootstrap fetches it at once, while the start waits on the native side and the
   * service, so that each screen is ready when its turn comes. Each is that screen's own loader.
   */
  readonly firstScreens?: readonly (() => Promise<unknown>)[]
  /** Step 6: services the repositories stand on (the install service...). */
  readonly services?: Step
  /** Step 7: the download cache, then the repositories. */
  readonly repositories?: Step
  /** Step 8: Google sign-in. */
  readonly signIn?: Step
  /** Steps 10 and 11: singletons, their reports to the native side, logout toasts. */
  readonly singletons?: Step
  /** The parts of the page that the native side's app:: calls reach, once the singletons exist. */
  readonly delegate?: () => Partial<HybridPageDelegate>
  /** The login check the login interceptor waits for (one module owns it). */
  readonly loginChecker?: () => LoginChecker
  /** The service page's address, when the API configuration has one (one module owns it). */
  readonly serviceUrl?: () => string | undefined
}

export const START_STEPS = ['services', 'repositories', 'signIn', 'singletons'] as const
export type StartStep = (typeof START_STEPS)[number]

/** The views of all modules; two modules owning one route is a programming error. */
export function collectViews(modules: readonly PageModule[]): ViewTable {
  const owners = new Map<RouteName, string>()
  const views: ViewTable = {}
  for (const module of modules) {
    for (const [route, loader] of Object.entries(module.views ?? {}) as [RouteName, ViewLoader][]) {
      const owner = owners.get(route)
      if (owner) throw new Error(`The route ${route} has two views: modules ${owner} and ${module.name}`)
      owners.set(route, module.name)
      views[route] = loader
    }
  }
  return views
}

/** Fetches the code of every module's first screens; one that fails is fetched again where it is shown. */
export function fetchFirstScreens(modules: readonly PageModule[]): void {
  for (const load of modules.flatMap((module) => module.firstScreens ?? [])) void load().catch(() => undefined)
}

/** Runs one step of every module, in list order. */
export async function runStep(modules: readonly PageModule[], step: StartStep, context: PageContext): Promise<void> {
  for (const module of modules) await module[step]?.(context)
}

/** The single owner of a hook that only one module may provide. */
export function soleOwner<K extends 'loginChecker' | 'serviceUrl'>(
  modules: readonly PageModule[],
  hook: K,
): PageModule[K] | undefined {
  const owners = modules.filter((module) => module[hook] !== undefined)
  if (owners.length > 1) throw new Error(`${hook} is given by two modules: ${owners.map((m) => m.name).join(', ')}`)
  return owners[0]?.[hook]
}
