import type { PageModule } from '@/core/module'
import { SelfRepository } from './SelfRepository'
import { VerifyRepository } from './VerifyRepository'

export { SelfRepository } from './SelfRepository'
export { VerifyRepository } from './VerifyRepository'

/** Accounts and sign-in: so far the two repositories. */
export const accountModule: PageModule = {
  name: 'account',
  repositories: () => {
    SelfRepository.getInstance()
    VerifyRepository.getInstance()
  },
}
