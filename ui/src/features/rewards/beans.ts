// The rewards replies as the pages read them, taken from the checked reply records.
import type { Infer } from '@/lib/schema'
import type { ActivityBean } from '@/records/hall'
import type {
  AgentInfoBean as AgentInfoRecord,
  BalanceLogsBean,
  RebateLogsBean,
  WithdrawOrdersBean,
} from '@/records/user'

type Of<R> = R extends { schema: infer S } ? Infer<S> : never

export type AgentInfoBean = Of<typeof AgentInfoRecord>
export type RebateLog = Of<typeof RebateLogsBean>['logs'][number]
export type BalanceLog = Of<typeof BalanceLogsBean>['logs'][number]
export type WithdrawOrderBean = Of<typeof WithdrawOrdersBean>['orders'][number]
export type InviteActivityBean = Of<typeof ActivityBean>

/** The invitation activity as shown: the plan each reward is for, in the activity's order. */
export interface InviteActivity {
  status: boolean
  content: { planName: string; desc: string }[]
}
