import { bootstrap } from '@/core/bootstrap'
import { ApiManager } from '@/api/ApiManager'
import { serviceClientModule } from '@/api/module'
import { localStateModule } from '@/state/module'
import { accountModule } from '@/features/account'
import { connectionModule } from '@/features/connection'
import { mainModule } from '@/features/main'
import { rewardsModule } from '@/features/rewards'
import { shopModule } from '@/features/shop'
import { startupModule } from '@/features/startup'

// The dev server runs in a plain browser: the in-memory shell stands in for the native one.
if (import.meta.env.DEV && !window.__MORVANE__) await import('@/shell/fake/inject')

void bootstrap({
  modules: [
    // The download cache dates its entries by the service's clock, which the service client keeps.
    localStateModule(() => ApiManager.getInstance().getServerTime()),
    serviceClientModule,
    startupModule,
    accountModule,
    mainModule,
    connectionModule,
    shopModule,
    rewardsModule,
  ],
})
