import { defineAsyncComponent, type Component } from 'vue'
import { ApiManager } from '@/api/ApiManager'
import { CommonRepository } from '@/api/CommonRepository'
import { callEndpoint } from '@/api/endpoints'
import UnavailablePage from '@/core/components/UnavailablePage.vue'
import { DialogQueueManager } from '@/core/dialog/DialogQueueManager'
import { CentralHub } from '@/core/hub/CentralHub'
import type { PageContext, PageModule } from '@/core/module'
import { SelfRepository, VerifyRepository } from '@/features/account'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { NoticeDialogManager } from './notices/NoticeDialogManager'
import { NoticeManager } from './notices/NoticeManager'
import type { Notices } from './notices/notices'
import { NoticeShowedRecord } from './notices/noticeShowed'
import { NoticesLoadManager } from './notices/NoticesLoadManager'
import { showNoticeDialog } from './notices/showNoticeDialog'
import { contributeMainTab, MainTabIndex } from './tabs/mainTabs'
import { unreadMessagesBadge } from './tabs/unreadBadge'

export { badgeText, contributeMainTab, MainTabIndex, type MainTab, type TabBadge } from './tabs/mainTabs'
export { unreadMessagesBadge } from './tabs/unreadBadge'
export { provideLotteryEntry, type LotteryEntry, type LotteryInfo } from './home/lotteryEntry'
export { NoticesLoadManager } from './notices/NoticesLoadManager'
export { NoticeManager } from './notices/NoticeManager'
export { NoticeDialogManager } from './notices/NoticeDialogManager'

const loadMainView = () => import('./MainView.vue')

// The Home tab's page: itself once its code is in (fetched with the first screens), so that the
// main screen draws it in its own first pass; a stand-in that waits for the code would leave the
// tab empty for a frame. The main screen keeps the one it was handed first.
let homeFragment: Component | undefined
const loadHome = () =>
  import('./home/HomeFragment.vue').then((module) => {
    homeFragment = module.default
    return module
  })
let homePage: Component | undefined
const homeTabPage = () => (homePage ??= homeFragment ?? defineAsyncComponent(loadHome))

function createNotices({ router }: PageContext): void {
  const loader = NoticesLoadManager.create({
    fetch: () => callEndpoint<Notices>('/api/hall/notices'),
    focus: CentralHub.appService,
    signIn: VerifyRepository.getInstance(),
    logger: CentralHub.loggerService,
  })
  CommonRepository.getInstance().addConfigReadyStarter(() => loader.start())
  NoticeManager.create(loader)
  NoticeDialogManager.create({
    notices: loader,
    showed: new NoticeShowedRecord(AppInfoProxy.getInstance(), () => ApiManager.getInstance().getServerTime()),
    routes: router,
    queue: DialogQueueManager.getInstance(),
    showDialog: showNoticeDialog,
  })
}

/** The tabs of the main screen: Home and the VIP entry are this screen's; the others stand in until their features come. */
function contributeTabs({ router }: PageContext): void {
  contributeMainTab({
    index: MainTabIndex.HOME,
    title: 'home',
    icon: 'wap-home-o',
    get page() {
      return homeTabPage()
    },
  })
  contributeMainTab({ index: MainTabIndex.VIP, title: 'home_vip', icon: 'diamond-o', onTap: () => router.toShop() })
  contributeMainTab({
    index: MainTabIndex.AGENT,
    title: 'agent',
    icon: 'friends-o',
    page: UnavailablePage,
    needsLogin: true,
    placeholder: true,
  })
  contributeMainTab({
    index: MainTabIndex.MINE,
    title: 'mine',
    icon: 'user-o',
    page: UnavailablePage,
    badge: unreadMessagesBadge(SelfRepository.getInstance()),
    placeholder: true,
  })
}

/** The main screen with its tabs, the Home tab, the notice strip and pop-up, and the notice page. */
export const mainModule: PageModule = {
  name: 'main',
  views: {
    MainView: loadMainView,
    NotificationView: () => import('./NotificationView.vue'),
  },
  firstScreens: [loadMainView, loadHome],
  singletons: (context) => {
    createNotices(context)
    contributeTabs(context)
  },
}
