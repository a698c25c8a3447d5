// Creates the connection's repositories and managers in their order, from what they take of the
// rest of the page. The page's module hands in the real services; the tests hand in fakes, so
// both run this same composition.
import type { Observable } from 'rxjs'
import type { CoreState } from '@/bridge/HybridManager'
import { RuleRepository, type RuleSources } from '@/features/connection/RuleRepository'
import { SettingRepository } from '@/features/connection/SettingRepository'
import { VPNRepository } from '@/features/connection/VPNRepository'
import type { I18nKey } from '@/i18n'
import type { ConfigBean, ServerConfigBean } from '@/records/base'
import type { Route } from '@/records/enums'
import type { InfoBean } from '@/records/user'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import type { RuleKind } from '@/state/beans'
import { ServersProxy } from '@/state/ServersProxy'
import type { ConnectionNative, EventSource, Feedback, Logger, SignIn, WindowFocus } from './ports'
import { ClashDelayManager } from './delays/ClashDelayManager'
import { ClashRuleManager } from './rules/ClashRuleManager'
import { RuleSource, type RuleAddresses } from './rules/RuleSource'
import type { RuleSourceName } from './rules/ruleChoice'
import { ClashServerManager } from './servers/ClashServerManager'
import { ServersLoadManager } from './servers/ServersLoadManager'
import type { ServersReply } from './servers/usableServers'
import { VipDialogManager, type VipDialog } from './servers/VipDialogManager'
import { AccountManager } from './AccountManager'
import { ClashConfigManager } from './ClashConfigManager'
import { ClashStateManager } from './ClashStateManager'
import { ClashTaskQueue } from './ClashTaskQueue'
import { ClashTunManager } from './ClashTunManager'

/** What the connection takes from the rest of the page. */
export interface ConnectionOutside {
  native: ConnectionNative
  signIn: SignIn
  focus: WindowFocus
  /** The signed-in user's record. */
  self: EventSource<{ SelfInfoChanged: InfoBean | undefined }> & { getInfo(): InfoBean | undefined }
  /** `/api/user/info`, storing the record on the way. */
  loadInfo(): Observable<InfoBean>
  /** `/api/hall/servers`. */
  requestServers(route: Route): Observable<ServersReply>
  apiConfig: EventSource<{ ApiConfigChanged: ConfigBean }> & { getData(): ConfigBean | undefined }
  serverConfig: EventSource<{ ServerConfigChanged: ServerConfigBean }> & { getData(): ServerConfigBean | undefined }
  /** The installation's "config.json". */
  localConfig(): Record<string, unknown>
  assetsDir(): string
  isWindows(): boolean
  /** The service's clock, and a monotonic one, ms. */
  serverTime(): number
  monotonic(): number
  random(): number
  exists(path: string): Promise<boolean>
  /** A rule file through the download cache. */
  downloadRule(url: string): Observable<string>
  removeDownload(url: string): Observable<void>
  isRuleValid(path: string): Promise<boolean>
  confirm(content: string, confirmLabel: string): Promise<boolean>
  /** A one-button message over the window, which comes to the front with it. */
  notice(content: string): void
  showError(content: string): Promise<void>
  createDialog(options: { content: string; confirm: string; cancelable: boolean }): VipDialog
  toFront(): Promise<void>
  toShop(): void
  text(key: I18nKey, parameters?: Record<string, string | number>): string
  /** Images of the label codes. */
  iconOf(code: string): string | undefined
  feedback: Feedback
  logger: Logger
}

const RULE_SOURCES: {
  name: RuleSourceName
  kind: RuleKind
  set: 'rule' | 'black_rule'
  key: 'in' | 'out' | 'global'
}[] = [
  { name: 'in', kind: 'In', set: 'rule', key: 'in' },
  { name: 'out', kind: 'Out', set: 'rule', key: 'out' },
  { name: 'global', kind: 'Global', set: 'rule', key: 'global' },
  { name: 'blackIn', kind: 'BlackIn', set: 'black_rule', key: 'in' },
  { name: 'blackOut', kind: 'BlackOut', set: 'black_rule', key: 'out' },
  { name: 'blackGlobal', kind: 'BlackGlobal', set: 'black_rule', key: 'global' },
]

function ruleSources(outside: ConnectionOutside): RuleSources {
  const entries = RULE_SOURCES.map(({ name, kind, set, key }) => {
    const pick = (addresses: RuleAddresses) => {
      const url = addresses[set]?.[key]
      return typeof url === 'string' ? url : undefined
    }
    const source = new RuleSource({
      kind,
      pick,
      builtInUrl: () => pick(outside.localConfig() as RuleAddresses),
      store: AppInfoProxy.getInstance(),
      apiConfig: outside.apiConfig,
      exists: outside.exists,
      download: outside.downloadRule,
      removeDownload: outside.removeDownload,
      isRuleValid: outside.isRuleValid,
      logger: outside.logger,
    })
    return [name, source] as const
  })
  return Object.fromEntries(entries) as unknown as RuleSources
}

/**
 * The repositories and the loaders behind them (the start's repository step). Returns the
 * loaders' starter, which the configuration step of the start-up chain runs.
 */
export function createConnectionRepositories(outside: ConnectionOutside): { startLoaders(): Promise<void> } {
  const { logger } = outside
  ClashTaskQueue.create()
  const servers = ServersLoadManager.create({
    request: outside.requestServers,
    holder: ServersProxy.getInstance(),
    route: () => AppInfoProxy.getInstance().getRoute(),
    signIn: outside.signIn,
    focus: outside.focus,
    nodeInfo: AccountInfoProxy.getInstance(),
    plan: { on: (event, listener) => account.on(event, listener) },
    routes: { on: (event, listener) => VPNRepository.getInstance().on(event, listener) },
    now: outside.monotonic,
    tellLeftOut: (count) => outside.feedback.toastInfo(outside.text('server_list_left_out', { count })),
    logger,
  })
  const account = AccountManager.create({
    signIn: outside.signIn,
    focus: outside.focus,
    loadInfo: outside.loadInfo,
    holder: AccountInfoProxy.getInstance(),
    toAccount: AccountInfoProxy.fromInfo,
    serverTime: outside.serverTime,
    logger,
  })
  VPNRepository.create({ servers, account, apiConfig: outside.apiConfig })
  SettingRepository.getInstance()
  const rules = RuleRepository.create(ruleSources(outside))
  return {
    async startLoaders() {
      servers.start()
      account.start()
      for (const source of Object.values(rules.sources) as RuleSource[]) await source.start()
    },
  }
}

/**
 * The managers, in their order (the start's singleton step); the first one sends the stored state.
 * `core`: the main core as the native side runs it now.
 */
export function createConnectionManagers(outside: ConnectionOutside, core: CoreState): void {
  const { native, feedback, logger, text } = outside
  const queue = ClashTaskQueue.getInstance()
  const vpn = VPNRepository.getInstance()
  const settings = SettingRepository.getInstance()
  const ruleManager = ClashRuleManager.create({
    self: outside.self,
    vpn,
    rules: RuleRepository.getInstance(),
    assetsDir: outside.assetsDir,
  })
  const config = ClashConfigManager.create({
    native,
    queue,
    current: () => ({
      route: vpn.getRoute(),
      enhancedMode: vpn.getEnhancedMode(),
      enableTun: settings.getEnableTun(),
      servers: vpn.getServers(),
      rulePath: ruleManager.getRule().path,
      apiServer: outside.serverConfig.getData()?.data.apiServer ?? '',
    }),
    feedback,
    text,
    logger,
    vpn,
    rules: ruleManager,
    serverConfig: outside.serverConfig,
    settings,
  })
  ClashServerManager.create({
    vpn,
    queue,
    native,
    config,
    texts: () => ({
      noneLabel: text('server_list_label_none_name'),
      allNodes: text('server_list_filter_none_name'),
      autoSelect: text('server_name_url_test'),
    }),
    iconOf: outside.iconOf,
    feedback,
    tellChosenGone: (name) =>
      feedback.toastInfo(text('server_list_chosen_gone', { name, auto: text('server_name_url_test') })),
    logger,
  })
  const state = ClashStateManager.create({
    native,
    initial: core,
    signIn: outside.signIn,
    vpn,
    config,
    confirm: outside.confirm,
    notice: outside.notice,
    toFront: outside.toFront,
    toShop: outside.toShop,
    text,
    feedback,
    logger,
  })
  ClashTunManager.create({
    native,
    settings,
    config,
    state,
    isWindows: outside.isWindows,
    showError: outside.showError,
    text,
    logger,
  })
  ClashDelayManager.create({ native, config, storedServers: () => vpn.getServers(), random: outside.random, logger })
  VipDialogManager.create({ createDialog: outside.createDialog, text, toShop: outside.toShop })
}

/** Both steps at once (tests); the core stopped unless `core` says otherwise. */
export function createConnection(
  outside: ConnectionOutside,
  core: CoreState = { wanted: false, running: false },
): { startLoaders(): Promise<void> } {
  const loaders = createConnectionRepositories(outside)
  createConnectionManagers(outside, core)
  return loaders
}

/** Forgets every instance (tests). */
export function resetConnection(): void {
  for (const reset of [
    ClashTaskQueue.reset,
    ServersLoadManager.reset,
    AccountManager.reset,
    VPNRepository.reset,
    RuleRepository.reset,
    ClashRuleManager.reset,
    ClashConfigManager.reset,
    ClashServerManager.reset,
    ClashStateManager.reset,
    ClashTunManager.reset,
    ClashDelayManager.reset,
    VipDialogManager.reset,
  ]) {
    reset()
  }
}
