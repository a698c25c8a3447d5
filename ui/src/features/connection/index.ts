import { ApiManager } from '@/api/ApiManager'
import { CommonRepository } from '@/api/CommonRepository'
import { CommonDialog } from '@/core/dialog/CommonDialog'
import { CentralHub } from '@/core/hub/CentralHub'
import type { PageContext, PageModule } from '@/core/module'
import { Terminal, TerminalType } from '@/core/terminal'
import { SelfRepository, VerifyRepository } from '@/features/account'
import { I18nString } from '@/i18n'
import { TimeUtil } from '@/lib/TimeUtil'
import { ConfigProxy } from '@/state/ConfigProxy'
import { ContentType } from '@/state/database/DownloadDatabase'
import { sha256OfUrl } from '@/state/DownloadManager'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { ServerConfigProxy } from '@/state/ServerConfigProxy'
import { createConnectionManagers, createConnectionRepositories, type ConnectionOutside } from './createConnection'
import { connectionDelegate, reportConnectionState } from './nativeSide'
import { labelIconOf } from './servers/labelIcons'
import { VPNRepository } from './VPNRepository'

export { RuleRepository } from './RuleRepository'
export { SettingRepository } from './SettingRepository'
export { VPNRepository } from './VPNRepository'
export { ClashConfigManager, ServerApplyState } from './ClashConfigManager'
export { ClashStateManager } from './ClashStateManager'
export { ClashTunManager } from './ClashTunManager'
export { AccountManager } from './AccountManager'
export { AccountValidity } from './accountValidity'
export { ClashServerManager } from './servers/ClashServerManager'
export { ServersLoadManager, LoadState } from './servers/ServersLoadManager'
export { VipDialogManager } from './servers/VipDialogManager'
export { ClashDelayManager } from './delays/ClashDelayManager'
export { connectRefusal, showRefusal } from './connectChecks'

/** The connection's view of the rest of the page. */
function outside({ hybrid, shell, router }: PageContext): ConnectionOutside {
  const hub = CentralHub
  const toFront = async () => {
    try {
      await shell.window.unminimize()
      await shell.window.show()
      await shell.window.setFocus()
    } catch (error) {
      hub.loggerService.e('Show window failed', error)
    }
  }
  return {
    native: hybrid,
    signIn: VerifyRepository.getInstance(),
    focus: hub.appService,
    self: SelfInfoProxy.getInstance(),
    loadInfo: () => SelfRepository.getInstance().getSelfInfoFromServer(),
    requestServers: (route) => VPNRepository.getInstance().fetchServers(route),
    apiConfig: ConfigProxy.getInstance(),
    serverConfig: ServerConfigProxy.getInstance(),
    localConfig: () => hub.configService.getLocalConfig(),
    assetsDir: () => hub.pathService.assetsDir,
    isWindows: () => Terminal.type === TerminalType.WINDOWS,
    serverTime: () => ApiManager.getInstance().getServerTime(),
    monotonic: () => TimeUtil.getTimeSourceValue(),
    random: Math.random,
    exists: (path) => hub.fsService.exists(path),
    downloadRule: (url) => hub.downloadService.download(url, sha256OfUrl(url), ContentType.FILE, false),
    removeDownload: (url) => hub.downloadService.removeDownloadByUrl(url),
    isRuleValid: (path) => hub.clashService.isClashRuleValid(path),
    confirm: (content, confirm) => hub.systemDialogService.showConfirm({ content, confirm }),
    showError: (content) => hub.systemDialogService.showMessage({ content, type: 'error' }),
    createDialog: (options) => new CommonDialog(options),
    toFront,
    notice: (content) => {
      const dialog = new CommonDialog({ content, disableCancel: true, contentTextAlign: 'left' })
      dialog.on('Confirm', () => dialog.dismiss())
      dialog.show()
      void toFront()
    },
    toShop: () => void router.toShop(),
    text: I18nString,
    iconOf: labelIconOf,
    feedback: hub.toastService,
    logger: hub.loggerService,
  }
}

let connection: ConnectionOutside | undefined

/**
 * The connection: route, DNS mode, TUN, servers and rule file applied to the core; its start and
 * stop; the account watch; the server list with its selection and delays; the rule files.
 */
export const connectionModule: PageModule = {
  name: 'connection',
  views: {
    ServerListView: () => import('./views/ServerListView.vue'),
    SettingView: () => import('./views/SettingView.vue'),
    TrafficView: () => import('./views/TrafficView.vue'),
  },
  repositories: (context) => {
    connection = outside(context)
    const loaders = createConnectionRepositories(connection)
    CommonRepository.getInstance().addConfigReadyStarter(() => void loaders.startLoaders())
  },
  singletons: async ({ hybrid }) => {
    // Before anything shows the connection: a page that loaded again (its renderer ended) finds
    // the core it left running, and the tray, asked once the page is up, hears the same.
    const core = await hybrid.getCoreState().catch((error: unknown) => {
      CentralHub.loggerService.e('Read the core state failed', error)
      return { wanted: false, running: false }
    })
    createConnectionManagers(connection!, core)
    reportConnectionState(hybrid)
  },
  delegate: () =>
    connectionDelegate({
      serverTime: () => ApiManager.getInstance().getServerTime(),
      isSignedIn: () => VerifyRepository.getInstance().isLogined(),
      toastInfo: (text) => CentralHub.toastService.toastInfo(text),
    }),
}
