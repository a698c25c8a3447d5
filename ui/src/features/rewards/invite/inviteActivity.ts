import type { InviteActivity, InviteActivityBean } from '../beans'

/**
 * The activity as shown: nothing when it is off or empty, else for each target in the activity's
 * order the plan's name and the reward; a target the service no longer sells is left out.
 */
export function resolveInviteActivity(
  activity: InviteActivityBean,
  plans: readonly { product_id: number; name: string }[],
): InviteActivity {
  if (!activity.status || !activity.content) return { status: activity.status, content: [] }
  const names = new Map(plans.map((plan) => [plan.product_id, plan.name]))
  const content = activity.content.flatMap(({ target, desc }) => {
    const planName = names.get(target)
    return planName === undefined ? [] : [{ planName, desc }]
  })
  return { status: true, content }
}

/** The product ids the activity names (none when it is off). */
export function activityTargets(activity: InviteActivityBean): number[] {
  return activity.status ? (activity.content ?? []).map((entry) => entry.target) : []
}
