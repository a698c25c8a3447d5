import { CommonRepository } from '@/api/CommonRepository'
import { CentralHub } from '@/core/hub/CentralHub'
import type { PageModule } from '@/core/module'
import { SelfRepository, VerifyRepository } from '@/features/account'
import { AgentRepository } from './AgentRepository'
import { MessageManager } from './MessageManager'
import { WalletRepository } from './WalletRepository'

export { AgentRepository } from './AgentRepository'
export { MessageManager } from './MessageManager'
export { WalletRepository } from './WalletRepository'

/** Rewards, wallet and messages: so far the two repositories and the unread-message counter. */
export const rewardsModule: PageModule = {
  name: 'rewards',
  repositories: () => {
    AgentRepository.getInstance()
    WalletRepository.getInstance()
  },
  singletons: () => {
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
  },
}
