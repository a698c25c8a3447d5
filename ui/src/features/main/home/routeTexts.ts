import { escapeHtml, I18nString } from '@/i18n'
import { Route } from '@/records/enums'

export const routeName = (route: Route) => I18nString(route === Route.IN ? 'home_route_in' : 'home_route_out')
/** What the route is for, said on its own: the subtitle in the route list. */
export const routeIntro = (route: Route) =>
  I18nString(route === Route.IN ? 'route_dialog_in_intro' : 'route_dialog_out_intro')
/** The same, worded to follow the route's name inside the confirmation's question. */
const routeConfirmIntro = (route: Route) =>
  I18nString(route === Route.IN ? 'route_confirm_in_intro' : 'route_confirm_out_intro')

/** The confirmation before the route changes: the route in bold with its intro, then a note in small type. */
export function routeConfirmHtml(route: Route): string {
  const text = (value: string) => escapeHtml(value)
  return (
    `${text(I18nString('home_confirm_change_route_tip_prefix'))} <b>${text(routeName(route))}</b> ` +
    `${text(routeConfirmIntro(route))}${text(I18nString('home_confirm_change_route_tip_suffix'))}<br><br>` +
    `<small>${text(I18nString('home_confirm_change_route_tip_second'))}</small>`
  )
}
