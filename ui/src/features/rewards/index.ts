import { defineAsyncComponent } from 'vue'
import { CommonRepository } from '@/api/CommonRepository'
import { callEndpoint } from '@/api/endpoints'
import { CentralHub } from '@/core/hub/CentralHub'
import type { PageContext, PageModule } from '@/core/module'
import { underLoading } from '@/core/ui/underLoading'
import { CheckLoginManager, SelfRepository, VerifyRepository } from '@/features/account'
import { AccountManager } from '@/features/connection'
import { contributeMainTab, MainTabIndex, provideLotteryEntry, unreadMessagesBadge } from '@/features/main'
import { AgentManager } from './agent/AgentManager'
import { AgentRepository } from './AgentRepository'
import { InviteRepository } from './InviteRepository'
import { drawLottery } from './lottery/lotteryDraw'
import { LotteryManager, type LotteryDesc } from './lottery/LotteryManager'
import { showLotteryOutcome } from './lottery/showLotteryOutcome'
import { MessageManager } from './MessageManager'
import { WalletRepository } from './WalletRepository'

export { AgentRepository } from './AgentRepository'
export { AgentManager } from './agent/AgentManager'
export { InviteRepository } from './InviteRepository'
export { LotteryManager } from './lottery/LotteryManager'
export { MessageManager } from './MessageManager'
export { WalletRepository } from './WalletRepository'

function createMessages(): void {
  const self = SelfRepository.getInstance()
  const messages = MessageManager.create({
    signIn: VerifyRepository.getInstance(),
    focus: CentralHub.appService,
    fetchUnread: () => self.getMessageUnreadNum(),
    fetchList: () => self.getMessageList(),
    logger: CentralHub.loggerService,
  })
  messages.on('UnreadNumChanged', (count) => self.emit('MessageUnreadNumChanged', count))
  CommonRepository.getInstance().addConfigReadyStarter(() => messages.start())
}

/** The lottery of the home tab: its state, and a draw that ends in one of its dialogs. */
function createLottery(): void {
  const hub = CentralHub
  const lottery = LotteryManager.create({
    focus: hub.appService,
    signIn: VerifyRepository.getInstance(),
    fetchDesc: () => callEndpoint<LotteryDesc>('/api/hall/activity/lottery/desc'),
    draw: () => callEndpoint<{ desc: string }>('/api/hall/activity/lottery/start'),
    logger: hub.loggerService,
  })
  // A prize is time on the plan: the account is loaded again.
  lottery.on('LotterySuccess', () => AccountManager.getInstance().reloadIfActive())
  CommonRepository.getInstance().addConfigReadyStarter(() => lottery.start())
  provideLotteryEntry({
    on: (event, listener) => lottery.on(event, listener),
    off: (event, listener) => lottery.off(event, listener),
    getInfo: () => lottery.getInfo(),
    draw: () =>
      drawLottery({
        confirmLogin: (onSignedIn) => CheckLoginManager.getInstance().confirmLogin(onSignedIn),
        draw: () => underLoading(lottery.doLottery()),
        showOutcome: (outcome) => showLotteryOutcome(outcome, lottery.getInfo()?.desc ?? ''),
        toastError: (error) => hub.toastService.toastError(error),
      }),
  })
}

/** The Agent tab, and its description loaded whenever a signed-in user reaches the main screen. */
function createAgent({ router }: PageContext): void {
  const agents = AgentRepository.getInstance()
  const agent = AgentManager.create({
    signIn: VerifyRepository.getInstance(),
    fetchDesc: () => agents.getAgentDesc(),
    fetchInfo: () => agents.getAgentInfo(),
    toastError: (error) => CentralHub.toastService.toastError(error),
  })
  // The description is a user endpoint, and only a signed-in user reaches the Agent tab.
  const verify = VerifyRepository.getInstance()
  router.onAfterRoute(({ to }) => {
    if (to.name === 'MainView' && verify.isLogined()) agent.checkLoadAgentDesc()
  })
  contributeMainTab({
    index: MainTabIndex.AGENT,
    title: 'agent',
    icon: 'friends-o',
    page: defineAsyncComponent(() => import('./views/AgentFragment.vue')),
    needsLogin: true,
    onShown: () => {
      agent.checkLoadAgentDesc()
      agent.checkLoadAgentInfo()
    },
  })
}

/** The user's corner: the Agent and Mine tabs, invitations, the wallet, messages and the lottery. */
export const rewardsModule: PageModule = {
  name: 'rewards',
  views: {
    MessageView: () => import('./views/MessageView.vue'),
    InviteView: () => import('./views/InviteView.vue'),
    InviteDetailView: () => import('./views/InviteDetailView.vue'),
    RebateDetailView: () => import('./views/RebateDetailView.vue'),
    WalletView: () => import('./views/WalletView.vue'),
    BalanceDetailView: () => import('./views/BalanceDetailView.vue'),
    WithdrawView: () => import('./views/WithdrawView.vue'),
    WithdrawOrderView: () => import('./views/WithdrawOrderView.vue'),
  },
  repositories: () => {
    AgentRepository.getInstance()
    WalletRepository.getInstance()
    InviteRepository.getInstance()
  },
  singletons: (context) => {
    createMessages()
    createLottery()
    createAgent(context)
    contributeMainTab({
      index: MainTabIndex.MINE,
      title: 'mine',
      icon: 'user-o',
      page: defineAsyncComponent(() => import('./views/MineFragment.vue')),
      badge: unreadMessagesBadge(SelfRepository.getInstance()),
    })
  },
}
