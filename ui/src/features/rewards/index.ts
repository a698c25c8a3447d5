import type { PageModule } from '@/core/module'
import { AgentRepository } from './AgentRepository'
import { WalletRepository } from './WalletRepository'

export { AgentRepository } from './AgentRepository'
export { WalletRepository } from './WalletRepository'

/** Rewards, wallet and messages: so far the two repositories. */
export const rewardsModule: PageModule = {
  name: 'rewards',
  repositories: () => {
    AgentRepository.getInstance()
    WalletRepository.getInstance()
  },
}
