// Starts the page: platform services, bridge, router and page stack, then the feature
// singletons, then the mounted application; the native side hears of the page only at the end.
import '@vant/touch-emulator'
import { createApp, h, type Component } from 'vue'
import type { RouterHistory } from 'vue-router'
import { Locale } from 'vant'
import enUS from 'vant/es/locale/lang/en-US'
import zhCN from 'vant/es/locale/lang/zh-CN'
import zhHK from 'vant/es/locale/lang/zh-HK'
import zhTW from 'vant/es/locale/lang/zh-TW'
import 'vant/es/style/base.css'
import './ui/page.css'
import { getShell, type Shell } from '@/shell'
import { HybridManager } from '@/bridge/HybridManager'
import { composeDelegate } from '@/bridge/HybridPageDelegate'
import { currentLanguage, I18nString, kitLocales, languageOfLocale } from '@/i18n'
import { CentralHub } from './hub/CentralHub'
import {
  AppService,
  ClashService,
  ClipboardService,
  ConfigService,
  FsService,
  HttpService,
  KvService,
  PathService,
  ShellService,
  StringService,
} from './hub/services'
import { pageDurableCopy } from './hub/durableCopy'
import { LoggerService } from './log/LoggerService'
import { SystemDialogService } from './dialog/SystemDialogService'
import { LoadingService } from './ui/LoadingService'
import { ToastService } from './ui/ToastService'
import { RouterImpl } from './router/RouterImpl'
import { PageStack } from './router/PageStack'
import PageStackView from './router/PageStackView.vue'
import { LoginInterceptor, type LoginChecker } from './router/LoginInterceptor'
import { collectViews, fetchFirstScreens, runStep, soleOwner, type PageContext, type PageModule } from './module'
import { installKeyGuard } from './keys'
import { Terminal, terminalOfOs, TerminalType } from './terminal'
import { pathDelimiter } from '@/lib/PathUtil'
import { DisplayUtil } from '@/lib/DisplayUtil'
import { CommonUtil } from '@/lib/CommonUtil'
import { StringUtil } from '@/lib/StringUtil'
import { markStart } from '@/lib/startMarks'

export interface BootstrapOptions {
  /** The page modules, in start order (see README.md). */
  modules: readonly PageModule[]
  shell?: Shell
  history?: RouterHistory
  root?: Component
  mountOn?: string
}

export interface BootstrapResult {
  router: RouterImpl
  pageStack: PageStack
  hybrid: HybridManager
}

const kitMessages = { 'en-US': enUS, 'zh-CN': zhCN, 'zh-HK': zhHK, 'zh-TW': zhTW }

const notSignedIn: LoginChecker = { confirmLoginPromise: () => Promise.reject(new Error('login unavailable')) }

async function start(options: BootstrapOptions): Promise<BootstrapResult> {
  markStart('bootstrap')
  const { modules } = options
  const views = collectViews(modules)
  const loginChecker = soleOwner(modules, 'loginChecker')
  const serviceUrl = soleOwner(modules, 'serviceUrl')
  const shell = options.shell ?? getShell()
  fetchFirstScreens(modules)
  // Opened now, read at step 6: the store opens slowly at its first use in a run.
  const durableCopy = pageDurableCopy()
  durableCopy?.prepare?.()

  // 1. Keys and touch emulation (imported above).
  installKeyGuard()

  // 2. Terminal and language.
  Terminal.set(terminalOfOs(await shell.os.type()))
  pathDelimiter.value = Terminal.type === TerminalType.WINDOWS ? '\\' : '/'
  const language = languageOfLocale(await shell.os.locale())
  currentLanguage.value = language

  // 3. Registry and bridge.
  CentralHub.init()
  const hybrid = HybridManager.create(shell)
  await hybrid.init()

  // 4. Platform services.
  const clipboardService = new ClipboardService(shell.clipboard)
  CentralHub.set('clipboardService', clipboardService)
  const appService = new AppService(shell, hybrid)
  await appService.init()
  CentralHub.set('appService', appService)
  CentralHub.set('shellService', new ShellService(shell))
  const fsService = new FsService(shell)
  CentralHub.set('fsService', fsService)
  const systemDialogService = new SystemDialogService(shell.dialog, (text, error) =>
    CentralHub.loggerService.e(text, error),
  )
  const loggerService = new LoggerService(hybrid, () => systemDialogService)
  CentralHub.set('loggerService', loggerService)
  CommonUtil.setErrorLogger((text, error) => loggerService.e(text, error))
  hybrid.setErrorLogger((text, error) => loggerService.e(text, error))
  const pathService = new PathService(shell, hybrid)
  await pathService.init()
  CentralHub.set('pathService', pathService)
  const configService = new ConfigService(fsService, pathService)
  await configService.init()
  CentralHub.set('configService', configService)

  // 5. Router, page stack, login interceptor, and the services that need them.
  const router = RouterImpl.create(views, options.history)
  const pageStack = new PageStack(router)
  router.init(pageStack)
  router.addInterceptor(new LoginInterceptor(() => loginChecker?.() ?? notSignedIn))
  hybrid.watchRoutes(router)
  CentralHub.set('routerService', router)
  CentralHub.set('httpService', new HttpService(shell, hybrid))
  CentralHub.set('clashService', new ClashService(hybrid))
  CentralHub.set('stringService', new StringService(hybrid))
  CentralHub.set('systemDialogService', systemDialogService)

  // 6. Layout and the remaining platform services.
  DisplayUtil.setDesignWidth(375)
  const kvService = new KvService(
    window.localStorage,
    durableCopy,
    (text, error) => loggerService.e(text, error),
    (text) => loggerService.w(text),
  )
  await kvService.restore()
  CentralHub.set('kvService', kvService)
  CentralHub.set('loadingService', new LoadingService((text) => loggerService.w(text)))
  const toastService = new ToastService({ logError: (text, error) => loggerService.e(text, error) })
  CentralHub.set('toastService', toastService)
  const context: PageContext = { shell, hybrid, router, language }
  await runStep(modules, 'services', context)

  // 7, 8. Download cache and repositories; Google sign-in.
  await runStep(modules, 'repositories', context)
  await runStep(modules, 'signIn', context)

  // 9. Translations and the component kit's texts.
  const kitLocale = kitLocales[language] as keyof typeof kitMessages
  Locale.use(kitLocale, kitMessages[kitLocale])

  // 10, 11. Feature singletons and their reports to the native side; the app:: calls reach them.
  await runStep(modules, 'singletons', context)
  hybrid.setDelegate(
    composeDelegate(modules.flatMap((m) => (m.delegate ? [{ owner: m.name, part: m.delegate() }] : []))),
  )

  router.setExternalOpener({
    open: (url) => shell.open(url),
    serviceUrl: () => serviceUrl?.(),
    toast: (text) => toastService.toastInfo(text),
    refused: (url) => loggerService.w('Not a web address, not opened: ' + url),
  })

  // 12. The application.
  const root = options.root ?? PageStackView
  const app = createApp({ render: () => h(root, { pageStack, routerImpl: router }) })
  app.use(router.router)
  app.config.globalProperties.$t = I18nString
  document.addEventListener('contextmenu', (event) => event.preventDefault())
  app.mount(options.mountOn ?? '#app')
  markStart('mounted')
  hybrid.notifyAppCreated().catch(() => undefined)
  return { router, pageStack, hybrid }
}

/** Starts the page once; a failure is logged, shown in an alert, and stops the start. */
export async function bootstrap(options: BootstrapOptions): Promise<BootstrapResult | undefined> {
  try {
    return await start(options)
  } catch (error) {
    const text = StringUtil.getErrorString(error)
    if (CentralHub.has('loggerService')) CentralHub.loggerService.e('InitModule failed', error)
    console.error('InitModule failed', error)
    window.alert(text)
    return undefined
  }
}
