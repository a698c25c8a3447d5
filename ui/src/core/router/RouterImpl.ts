import {
  createRouter,
  createWebHistory,
  isNavigationFailure,
  NavigationFailureType,
  type LocationQueryRaw,
  type RouteLocationNormalized,
  type Router,
  type RouterHistory,
} from 'vue-router'
import { ref } from 'vue'
import { I18nString } from '@/i18n'
import { Emitter } from '@/lib/Emitter'
import { UrlUtil } from '@/lib/UrlUtil'
import { buildRoutes, type ViewTable } from './routes'

export type Transition = 'push' | 'pop' | 'none'

/** A navigation target: a route, an outside address, or the service page. */
export interface RouteTarget {
  path?: string
  query?: LocationQueryRaw
  url?: string
  isService?: boolean
}

export interface Interceptor {
  /** Resolves to let the navigation go on; a rejection aborts it. */
  intercept(current: RouteLocationNormalized, target: RouteTarget): Promise<void>
}

export interface AfterRouteEvent {
  to: RouteLocationNormalized
  from: RouteLocationNormalized
  /** A step through the history (back, forward, the mouse's Back button), not a navigation asked for. */
  historyStep: boolean
}

/** What the router needs of the page stack. */
export interface PageStackList {
  indexOfPath(path: string): number
  readonly length: number
}

export interface ExternalOpener {
  open(url: string): Promise<void>
  /** The service page's address, if the service gave one. */
  serviceUrl(): string | undefined
  toast(text: string): void
  /** An address that is no web address was not opened (for the log: the user sees one message). */
  refused(url: string): void
}

export class RouterImpl extends Emitter<{ AfterRoute: AfterRouteEvent }> {
  private static instance: RouterImpl | undefined

  static getInstance(): RouterImpl {
    if (!RouterImpl.instance) throw new Error('RouterImpl is not created')
    return RouterImpl.instance
  }

  static create(views: ViewTable, history: RouterHistory = createWebHistory('/')): RouterImpl {
    RouterImpl.instance = new RouterImpl(views, history)
    return RouterImpl.instance
  }

  readonly router: Router
  /** The page-stack view's transition name. */
  readonly transition = ref<Transition>('none')
  private readonly interceptors: Interceptor[] = []
  private stack: PageStackList | undefined
  private splashReached = false
  private historyStepping = false
  private transitionSetter: (name: Transition) => void = (name) => (this.transition.value = name)
  private opener: ExternalOpener | undefined

  private constructor(views: ViewTable, history: RouterHistory) {
    super()
    this.router = createRouter({ history, routes: buildRoutes(views) })
    // Until the splash page has been shown, every navigation goes there.
    this.router.beforeEach((to) => (this.splashReached || to.path === '/splash' ? true : { path: '/splash' }))
    // The history tells of its own steps before the router navigates to where they lead.
    history.listen(() => (this.historyStepping = true))
    this.router.afterEach((to, from, failure) => {
      const historyStep = this.historyStepping
      this.historyStepping = false
      if (failure) return
      if (to.path === '/splash') this.splashReached = true
      this.emit('AfterRoute', { to, from, historyStep })
    })
  }

  init(pageStackList: PageStackList): void {
    this.stack = pageStackList
  }

  setTransationSetter(setter: (name: Transition) => void): void {
    this.transitionSetter = setter
  }

  setExternalOpener(opener: ExternalOpener): void {
    this.opener = opener
  }

  addInterceptor(interceptor: Interceptor): void {
    this.interceptors.push(interceptor)
  }

  removeInterceptor(interceptor: Interceptor): void {
    const at = this.interceptors.indexOf(interceptor)
    if (at >= 0) this.interceptors.splice(at, 1)
  }

  onAfterRoute(listener: (event: AfterRouteEvent) => void): () => void {
    this.on('AfterRoute', listener)
    return () => this.off('AfterRoute', listener)
  }

  /** Calls back once, after the next completed navigation to `path`. */
  onceAfterRoute(path: string, callback: () => void): void {
    const listener = (event: AfterRouteEvent) => {
      if (event.to.path !== path) return
      this.off('AfterRoute', listener)
      callback()
    }
    this.on('AfterRoute', listener)
  }

  async route(target: RouteTarget): Promise<void> {
    await this.intercept(target)
    await this.navigate(target)
  }

  routeSilence(target: RouteTarget): void {
    this.route(target).catch(() => undefined)
  }

  back(n = 1): void {
    this.transitionSetter('pop')
    this.router.go(-Math.max(1, n))
  }

  toLogin = (isBind?: boolean) => this.routeSilence({ path: '/login', query: isBind ? { isBind: 'true' } : {} })
  toRegister = (isBind?: boolean) => this.routeSilence({ path: '/register', query: isBind ? { isBind: 'true' } : {} })
  toRegisterByPhoneCode = (token: string) =>
    this.routeSilence({ path: '/registerByThird', query: { type: '0', token } })
  toRegisterByGoogle = (token: string) => this.routeSilence({ path: '/registerByThird', query: { type: '1', token } })
  toForgetPassword = () => this.routeSilence({ path: '/forget' })
  toMain = (index?: number) =>
    this.routeSilence({ path: '/main', query: index === undefined ? {} : { index: String(index) } })
  toMainHome = (refreshAccount: boolean) =>
    this.routeSilence({ path: '/main', query: { index: '0', indexParam: JSON.stringify({ refreshAccount }) } })
  toShop = () => this.routeSilence({ path: '/shop' })
  toPayQRCode = (type: string, title: string, session: string, img: string) =>
    this.routeSilence({ path: '/payQRCode', query: { type, title, session, img } })
  toNotification = (notice: unknown) =>
    this.routeSilence({ path: '/notification', query: { notice: JSON.stringify(notice) } })
  toServerList = () => this.routeSilence({ path: '/serverList' })
  toAbout = () => this.routeSilence({ path: '/about' })
  toSetPassword = () => this.routeSilence({ path: '/setPassword' })
  toChangePassword = () => this.routeSilence({ path: '/changePassword' })
  toMessage = () => this.routeSilence({ path: '/message' })
  toInvite = () => this.routeSilence({ path: '/invite' })
  toInviteDetail = () => this.routeSilence({ path: '/inviteDetail' })
  toRebateDetail = () => this.routeSilence({ path: '/rebateDetail' })
  toOrder = () => this.routeSilence({ path: '/order' })
  toWallet = () => this.routeSilence({ path: '/wallet' })
  toBalanceDetail = () => this.routeSilence({ path: '/balanceDetail' })
  toWithdraw = () => this.routeSilence({ path: '/withdraw' })
  toWithdrawOrder = () => this.routeSilence({ path: '/withdrawOrder' })
  toSetting = () => this.routeSilence({ path: '/setting' })
  toMore = () => this.routeSilence({ path: '/more' })
  toTraffic = () => this.routeSilence({ path: '/traffic' })

  /** Opens an outside address in the system browser; one that is no web address fails, with one message. */
  async toExternalWebResult(url: string): Promise<void> {
    await this.intercept({ url })
    await this.openOutside(url)
  }

  async toService(): Promise<void> {
    await this.intercept({ isService: true })
    const opener = this.requireOpener()
    const url = opener.serviceUrl()
    if (!url) {
      opener.toast('common_problem_url not found')
      return
    }
    await this.openOutside(url)
  }

  private async openOutside(url: string): Promise<void> {
    const opener = this.requireOpener()
    if (!UrlUtil.webAddress(url)) {
      opener.refused(url)
      throw new Error(I18nString('web_address_refused'))
    }
    await opener.open(url)
  }

  private requireOpener(): ExternalOpener {
    if (!this.opener) throw new Error('No external opener')
    return this.opener
  }

  private async intercept(target: RouteTarget): Promise<void> {
    const current = this.router.currentRoute.value
    for (const interceptor of [...this.interceptors]) await interceptor.intercept(current, target)
  }

  private async navigate(target: RouteTarget): Promise<void> {
    if (!target.path) return
    // A request in the query (the main screen's tab) reaches the page even where the address
    // already holds the same one.
    const request = target.query !== undefined && Object.keys(target.query).length > 0
    const location = { path: target.path, query: target.query ?? {}, force: request }
    const index = this.stack ? this.stack.indexOfPath(target.path) : -1
    let failure: unknown
    if (index < 0) {
      // The splash page never stays behind the page that follows it: a step back would show its
      // spinner turning for ever. Nor does that page slide in over it: the first screen is
      // shown at once.
      const leavingSplash = this.router.currentRoute.value.path === '/splash'
      this.transitionSetter(leavingSplash ? 'none' : 'push')
      failure = await (leavingSplash ? this.router.replace(location) : this.router.push(location))
    } else {
      const delta = index + 1 - (this.stack?.length ?? 0)
      if (delta === 0) {
        this.transitionSetter('push')
        failure = await this.router.replace(location)
      } else {
        this.transitionSetter('pop')
        if (request) this.onceAfterRoute(target.path, () => void this.router.replace(location))
        this.router.go(delta)
      }
    }
    // Going where the page already is changes nothing and is no failure.
    if (isNavigationFailure(failure) && !isNavigationFailure(failure, NavigationFailureType.duplicated)) throw failure
  }
}
