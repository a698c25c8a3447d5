import { map, of, switchMap } from 'rxjs'
import type { InviteActivityBean } from './beans'
import { callEndpoint } from '@/api/endpoints'
import { ShopRepository } from '@/features/shop'
import { singleton } from '@/state/singleton'
import { UserSettingInfoProxy } from '@/state/UserSettingInfoProxy'
import { activityTargets, resolveInviteActivity } from './invite/inviteActivity'

const instance = singleton(() => new InviteRepository())

/** The invitation activity, its once-per-user rule dialog, and the web pages of the signed-in user. */
export class InviteRepository {
  static getInstance(): InviteRepository {
    return instance.get()
  }

  /** The activity with the names of the plans it rewards. */
  getInviteActivity() {
    return callEndpoint<InviteActivityBean>('/api/hall/activity/7').pipe(
      switchMap((activity) => {
        const targets = activityTargets(activity)
        if (targets.length === 0) return of(resolveInviteActivity(activity, []))
        return ShopRepository.getInstance()
          .getPlanGoods(targets)
          .pipe(
            map((plans) =>
              resolveInviteActivity(
                activity,
                plans.filter((plan) => plan !== undefined),
              ),
            ),
          )
      }),
    )
  }

  isInviteActivityRuleShowed = () => UserSettingInfoProxy.getInstance().isInviteActivityRuleShowed()
  onInviteActivityRuleShowed = () => UserSettingInfoProxy.getInstance().setInviteActivityRuleShowed(true)

  /** A one-time signed-in address of the service's web pages; `redirect` is sent only when given. */
  getWebQuickLoginUrl = (redirect: '' | 'invite' | 'shop') =>
    callEndpoint<{ url: string }>('/api/user/passport/quickLoginInfo', { redirect: redirect || undefined })
}
