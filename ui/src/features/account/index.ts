import { CentralHub } from '@/core/hub/CentralHub'
import type { PageContext, PageModule } from '@/core/module'
import { I18nString } from '@/i18n'
import { logoutToastKey } from '@/core/logoutToast'
import { PathUtil } from '@/lib/PathUtil'
import { CheckLoginManager } from './CheckLoginManager'
import { GoogleSignIn } from './google/GoogleSignIn'
import { LoginManager } from './LoginManager'
import { SelfRepository } from './SelfRepository'
import { VerifyRepository } from './VerifyRepository'

export { CheckLoginManager } from './CheckLoginManager'
export { LoginManager } from './LoginManager'
export { SelfRepository, type UserMessage } from './SelfRepository'
export { LoginType, LogoutCode, VerifyRepository } from './VerifyRepository'

/** The page the sign-in listener answers the browser with; an installation file. */
export const GOOGLE_RESPONSE_PAGE = 'google_login_response.html'

/** Google sign-in, set up from the installation's "config.json" (`google`) and its response page. */
async function setUpGoogleSignIn({ shell }: PageContext): Promise<void> {
  const google = (CentralHub.configService.getLocalConfig().google ?? {}) as Record<string, unknown>
  const text = (value: unknown) => (typeof value === 'string' ? value : '')
  const responseHtml = await CentralHub.fsService.readTextFile(
    PathUtil.join(CentralHub.pathService.assetsDir, GOOGLE_RESPONSE_PAGE),
  )
  const logger = CentralHub.loggerService
  GoogleSignIn.create({
    oauth: shell.oauth,
    openBrowser: (url) => CentralHub.shellService.open(url),
    // The Firebase step is its own chunk, loaded on the first Google sign-in.
    idToken: (config, accessToken) =>
      import('./google/firebaseIdToken').then(({ firebaseIdToken }) => firebaseIdToken(config, accessToken)),
    logger: { i: (line) => logger.i(line), w: (line) => logger.w(line) },
  }).initGoogle({
    firebase: google.firebase,
    serverClientId: text(google.serverClientId),
    authorizationUrl: text(google.authorizationUrl),
    responseHtml,
  })
}

/** Accounts and sign-in: the sign-in owner, login requests, Google sign-in and the account pages. */
export const accountModule: PageModule = {
  name: 'account',
  views: {
    LoginView: () => import('./views/LoginView.vue'),
    RegisterView: () => import('./views/RegisterView.vue'),
    RegisterByThirdView: () => import('./views/RegisterByThirdView.vue'),
    ForgetPasswordView: () => import('./views/ForgetPasswordView.vue'),
    SetPasswordView: () => import('./views/SetPasswordView.vue'),
    ChangePasswordView: () => import('./views/ChangePasswordView.vue'),
    MoreView: () => import('./views/MoreView.vue'),
    AboutView: () => import('./views/AboutView.vue'),
  },
  repositories: () => {
    SelfRepository.getInstance()
    VerifyRepository.getInstance()
  },
  signIn: setUpGoogleSignIn,
  singletons: () => {
    LoginManager.getInstance()
    VerifyRepository.getInstance().on('Logout', ({ code }) => {
      const key = logoutToastKey(code)
      if (key) CentralHub.toastService.toastInfo(I18nString(key))
    })
  },
  delegate: () => ({
    isLoggedIn: () => VerifyRepository.getInstance().isLogined(),
    confirmLogin: () => CheckLoginManager.getInstance().confirmLogin(() => undefined),
  }),
  loginChecker: () => ({
    confirmLoginPromise: () =>
      CheckLoginManager.getInstance()
        .confirmLoginPromise()
        .then(() => undefined),
  }),
}
