// The application core with small test views in place of the real ones, for the page tests.
import { bootstrap } from '@/core/bootstrap'
import { RouteNames, type ViewTable } from '@/core/router/routes'
import { CommonDialog } from '@/core/dialog/CommonDialog'
import { CentralHub } from '@/core/hub/CentralHub'
import { I18nHtml } from '@/i18n'
import { testLogin, testState } from './testState'

const views: ViewTable = Object.fromEntries(RouteNames.map((name) => [name, () => import('./TestView.vue')]))
views.LoginView = () => import('./LoginTestView.vue')

declare global {
  interface Window {
    __TEST__?: Record<string, unknown>
  }
}

void bootstrap({ modules: [{ name: 'page test', views, loginChecker: () => testLogin }] }).then((started) => {
  if (!started) return
  window.__TEST__ = {
    router: started.router,
    pageStack: started.pageStack,
    hybrid: started.hybrid,
    state: testState,
    login: testLogin,
    hub: CentralHub,
    showHtmlDialog: (account: string, html: string) =>
      new CommonDialog({ content: I18nHtml('mine_account', { account }) + html, isContentHtml: true }).show(),
  }
})
