import { CommonRepository } from '@/api/CommonRepository'
import { CentralHub } from '@/core/hub/CentralHub'
import type { PageContext, PageModule } from '@/core/module'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { VerifyRepository } from '@/features/account'
import { SettingRepository } from '@/features/connection'
import { InitTaskManager } from './InitTaskManager'
import type { StartupServices } from './StartupServices'
import { ActivateTask } from './tasks/ActivateTask'
import { CheckConfigTask } from './tasks/CheckConfigTask'
import { CheckLoginTask } from './tasks/CheckLoginTask'
import { CheckVersionTask } from './tasks/CheckVersionTask'
import { InstallTask } from './tasks/InstallTask'
import { PackageCheckTask } from './tasks/PackageCheckTask'
import { StatementTask } from './tasks/StatementTask'
import { UpgradeManager } from './UpgradeManager'

export { InitTaskManager } from './InitTaskManager'
export { UpgradeManager } from './UpgradeManager'

function createUpgradeManager({ hybrid, router }: PageContext): UpgradeManager {
  const common = CommonRepository.getInstance()
  const toasts = CentralHub.toastService
  const manager = UpgradeManager.create({
    httpHead: (url) => common.httpHead(url),
    downloadApp: (url, progress) => common.downloadApp(url, progress),
    installApp: (path) => common.installApp(path),
    quit: () => hybrid.quit(),
    toastError: (error) => toasts.toastError(error),
    toastInfo: (text) => toasts.toastInfo(text),
    logError: (text, error) => CentralHub.loggerService.e(text, error),
    toService: () => void router.toService().catch((error: unknown) => toasts.toastError(error)),
  })
  VerifyRepository.getInstance().on('NeedUpgrade', (info) => manager.showDialog(info))
  return manager
}

function startupServices({ hybrid, router }: PageContext, upgrade: UpgradeManager): StartupServices {
  const common = CommonRepository.getInstance()
  const settings = SettingRepository.getInstance()
  const install = CentralHub.installService
  return {
    localPlatform: () => CentralHub.configService.getLocalConfig().platform,
    appName: () => CentralHub.appService.getName(),
    quit: () => hybrid.quit(),
    toastError: (error) => CentralHub.toastService.toastError(error),
    logError: (text, error) => CentralHub.loggerService.e(text, error),
    install: () => install.install(),
    isFirstInstall: () => install.isFirstInstall(),
    isStatementShowedToday: () => settings.isStatementShowedToday(),
    onStatementShowed: () => settings.onStatementShowed(),
    checkVersion: (address) => common.checkVersion(address),
    showUpgrade: (info, onCancel) => upgrade.showDialog(info, onCancel),
    upgradeDialogClosed: () => upgrade.whenClosed(),
    checkConfig: () => common.checkConfig(),
    activate: () => common.activate(),
    hasToken: () => SelfInfoProxy.getInstance().getToken() !== undefined,
    validToken: () => VerifyRepository.getInstance().validToken(),
    officialWebsite: () => common.getServerConfigFromLocal()?.data.officialWebsite || undefined,
    openUrl: (url) => router.toExternalWebResult(url),
  }
}

const loadSplash = () => import('./SplashView.vue')

/** The splash page, the start-up chain behind it, and the upgrade. */
export const startupModule: PageModule = {
  name: 'startup',
  views: { SplashView: loadSplash },
  firstScreens: [loadSplash],
  singletons: (context) => {
    const upgrade = createUpgradeManager(context)
    const services = startupServices(context, upgrade)
    InitTaskManager.create([
      new PackageCheckTask(services),
      new InstallTask(services),
      new StatementTask(services),
      new CheckVersionTask(services),
      new CheckConfigTask(services),
      new ActivateTask(services),
      new CheckLoginTask(services),
    ])
  },
}
