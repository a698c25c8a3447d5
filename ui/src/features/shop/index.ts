import { ApiManager } from '@/api/ApiManager'
import { DialogQueueManager } from '@/core/dialog/DialogQueueManager'
import { CentralHub } from '@/core/hub/CentralHub'
import type { PageContext, PageModule } from '@/core/module'
import { underLoading } from '@/core/ui/underLoading'
import { VerifyRepository } from '@/features/account'
import { AccountManager, AccountValidity, VPNRepository } from '@/features/connection'
import { I18nString } from '@/i18n'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import { ConfigProxy } from '@/state/ConfigProxy'
import { UserSettingInfoProxy } from '@/state/UserSettingInfoProxy'
import { BuyVipActivityManager } from './activity/BuyVipActivityManager'
import { showBuyVipDialog } from './activity/showBuyVipDialog'
import { showBrowserFinishDialog } from './pay/finishDialogs'
import { openMethodSheet, openPaySheet } from './pay/sheets'
import { ShopPayManager } from './pay/ShopPayManager'
import { ShopRepository } from './ShopRepository'

export { ShopRepository } from './ShopRepository'
export { ImageUtil } from './ImageUtil'
export { showExchangeDialog } from './exchange/showExchangeDialog'
export type { BuyVipEntry, ShopPlan } from './beans'

function createPayManager({ router }: PageContext): void {
  const hub = CentralHub
  const shop = ShopRepository.getInstance()
  ShopPayManager.create({
    getBalance: () => shop.getBalance(),
    verifyCoupon: (productId, code) => shop.verifyCoupon(productId, code),
    submitOrder: (productId, coupon) => shop.submitOrder(productId, coupon),
    getPayTypesV2: (amount) => shop.getPayTypesV2(amount),
    payOrder: (invoiceId, channel, type) => shop.payOrder(invoiceId, channel, type),
    underLoading,
    openPaySheet,
    openMethodSheet,
    // A payment address from the service opens only when it is a web address (the router's check).
    openBrowser: (url) => router.toExternalWebResult(url),
    showFinishDialog: () => showBrowserFinishDialog({ onPaid: () => router.toMainHome(true) }),
    toPayQRCode: ({ type, title, session, img }) => router.toPayQRCode(type, title, session ?? '', img ?? ''),
    toastInfo: (text) => hub.toastService.toastInfo(text),
    toastError: (error) => hub.toastService.toastError(error),
    texts: {
      phoneBrowser: I18nString('shop_phone_browser'),
      wrongOpenPayType: I18nString('shop_wrong_open_pay_type'),
      paySuccess: I18nString('common_pay_success'),
      payTypeEmpty: I18nString('shop_pay_type_empty'),
    },
  })
}

function createBuyVipActivity({ router }: PageContext): void {
  const shop = ShopRepository.getInstance()
  const settings = UserSettingInfoProxy.getInstance()
  BuyVipActivityManager.create({
    routes: router,
    accounts: VPNRepository.getInstance(),
    signIn: VerifyRepository.getInstance(),
    account: () => AccountInfoProxy.getInstance().getData(),
    isTimeValid: AccountValidity.isTimeValid,
    popDays: () => ConfigProxy.getInstance().getData()?.pop_vip_activity_day,
    serverTime: () => ApiManager.getInstance().getServerTime(),
    lastShown: {
      get: () => settings.getLastShowBuyVipActivityTime(),
      set: (time) => settings.setLastShowBuyVipActivityTime(time),
    },
    loadActivity: () => shop.getBuyVipActivity(),
    validPlans: (ids) => shop.getValidPlanGoods(ids),
    queue: DialogQueueManager.getInstance(),
    showDialog: (entries, onClosed) => showBuyVipDialog(entries, () => router.toShop(), onClosed),
    toastError: (error) => CentralHub.toastService.toastError(error),
  })
}

/** The shop: plans, the payment in every form, orders, card codes and the buy-VIP activity. */
export const shopModule: PageModule = {
  name: 'shop',
  views: {
    ShopView: () => import('./views/ShopView.vue'),
    OrderView: () => import('./views/OrderView.vue'),
    PayQRCodeView: () => import('./views/PayQRCodeView.vue'),
  },
  repositories: () => void ShopRepository.getInstance(),
  singletons: (context) => {
    // A payment or a card exchange brings a new plan: the account is loaded again.
    ShopRepository.getInstance().on('PaySuccess', () => AccountManager.getInstance().reloadIfActive())
    createPayManager(context)
    createBuyVipActivity(context)
  },
}
