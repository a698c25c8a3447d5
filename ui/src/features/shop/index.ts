import type { PageModule } from '@/core/module'
import { ShopRepository } from './ShopRepository'

export { ShopRepository } from './ShopRepository'

/** The shop: so far its repository. */
export const shopModule: PageModule = {
  name: 'shop',
  repositories: () => void ShopRepository.getInstance(),
}
