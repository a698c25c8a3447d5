import type { RouteLocationNormalized } from 'vue-router'
import type { Interceptor, RouteTarget } from './RouterImpl'
import { sNeedLoginActivityPaths } from './routes'

/** Passes at once when signed in; else opens the login page and settles with its outcome. */
export interface LoginChecker {
  confirmLoginPromise(): Promise<void>
}

export class LoginInterceptor implements Interceptor {
  constructor(private readonly checker: () => LoginChecker) {}

  async intercept(_current: RouteLocationNormalized, target: RouteTarget): Promise<void> {
    if (!target.path || !sNeedLoginActivityPaths.includes(target.path)) return
    await this.checker().confirmLoginPromise()
  }
}
