import { escapeHtml, I18nString } from '@/i18n'
import { Route } from '@/records/enums'

export const routeName = (route: Route) => I18nString(route === Route.IN ? 'home_route_in' : 'home_route_out')
export const routeIntro = (route: Route) =>
  I18nString(route === Route.IN ? 'route_dialog_in_intro' : 'route_dialog_out_intro')

/** The confirmation before the route changes: the route in bold with its intro, then a note in small type. */
export function routeConfirmHtml(route: Route): string {
  const text = (value: string) => escapeHtml(value)
  return (
    `${text(I18nString('home_confirm_change_route_tip_prefix'))} <b>${text(routeName(route))}</b> ` +
    `${text(routeIntro(route))}${text(I18nString('home_confirm_change_route_tip_suffix'))}<br><br>` +
    `<small>${text(I18nString('home_confirm_change_route_tip_second'))}</small>`
  )
}
