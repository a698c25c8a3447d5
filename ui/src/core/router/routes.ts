import { defineComponent, h, type Component } from 'vue'
import type { RouteLocationNormalized, RouteRecordRaw } from 'vue-router'
import UnownedRouteView from './UnownedRouteView.vue'

export const RouteNames = [
  'SplashView',
  'MainView',
  'LoginView',
  'RegisterView',
  'RegisterByThirdView',
  'ForgetPasswordView',
  'NotificationView',
  'ServerListView',
  'AboutView',
  'SetPasswordView',
  'ChangePasswordView',
  'MessageView',
  'InviteView',
  'InviteDetailView',
  'RebateDetailView',
  'OrderView',
  'WalletView',
  'BalanceDetailView',
  'WithdrawView',
  'WithdrawOrderView',
  'ShopView',
  'PayQRCodeView',
  'SettingView',
  'MoreView',
  'TrafficView',
] as const

export type RouteName = (typeof RouteNames)[number]

export type ViewLoader = () => Promise<Component | { default: Component }>
export type ViewTable = Partial<Record<RouteName, ViewLoader>>

/** The paths the login interceptor guards. */
export const sNeedLoginActivityPaths = [
  '/shop',
  '/setPassword',
  '/changePassword',
  '/invite',
  '/message',
  '/order',
  '/wallet',
  '/traffic',
]

type Query = RouteLocationNormalized['query']

function text(query: Query, key: string): string | undefined {
  const value = query[key]
  return typeof value === 'string' ? value : undefined
}

function json(value: string | undefined): unknown {
  if (value === undefined) return undefined
  try {
    return JSON.parse(value) as unknown
  } catch {
    return undefined
  }
}

function number(value: string | undefined): number | undefined {
  if (value === undefined || value.trim() === '') return undefined
  const n = Number(value)
  return Number.isFinite(n) ? n : undefined
}

const isBind = (route: RouteLocationNormalized) => ({ isBind: text(route.query, 'isBind') === 'true' })

const propsOf: Partial<Record<RouteName, (route: RouteLocationNormalized) => Record<string, unknown>>> = {
  MainView: (r) => ({ index: number(text(r.query, 'index')), indexParam: json(text(r.query, 'indexParam')) }),
  LoginView: isBind,
  RegisterView: isBind,
  RegisterByThirdView: (r) => ({ type: number(text(r.query, 'type')), token: text(r.query, 'token') }),
  NotificationView: (r) => ({ notice: json(text(r.query, 'notice')) }),
  PayQRCodeView: (r) => ({
    type: text(r.query, 'type'),
    title: text(r.query, 'title'),
    session: text(r.query, 'session'),
    img: text(r.query, 'img'),
  }),
}

/** The properties a route's view takes from the route's query. */
export function routeProps(name: RouteName, route: RouteLocationNormalized): Record<string, unknown> {
  return propsOf[name]?.(route) ?? {}
}

/** Each route's path: the name without "View", lower camel case; the password recovery page is "/forget". */
export function pathOf(name: RouteName): string {
  if (name === 'ForgetPasswordView') return '/forget'
  const bare = name.replace(/View$/, '')
  return '/' + bare.charAt(0).toLowerCase() + bare.slice(1)
}

/**
 * The routed views are wrapped in a component named after the route, so that the page stack can
 * keep exactly the pages it holds alive by name.
 */
function named(name: RouteName, loader: ViewLoader | undefined): () => Promise<Component> {
  return async () => {
    if (!loader) {
      return defineComponent({ name, setup: () => () => h(UnownedRouteView, { routeName: name }) })
    }
    const loaded = await loader()
    const inner = ('default' in loaded ? loaded.default : loaded) as Component
    return defineComponent({
      name,
      inheritAttrs: false,
      setup:
        (_props, { attrs }) =>
        () =>
          h(inner, attrs),
    })
  }
}

/** The route table; a route whose view is not given says the page is not available. */
export function buildRoutes(views: ViewTable): RouteRecordRaw[] {
  return [
    ...RouteNames.map((name): RouteRecordRaw => ({
      path: pathOf(name),
      name,
      component: named(name, views[name]),
      props: propsOf[name] ?? false,
      meta: { keepAlive: true, disableSaveScrollPosition: false },
    })),
    { path: '/:pathMatch(.*)*', redirect: '/main' },
  ]
}
