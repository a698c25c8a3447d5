import { map } from 'rxjs'
import { callEndpoint } from '@/api/endpoints'
import { singleton } from '@/state/singleton'
import type { AgentInfoBean, RebateLog } from './beans'

const instance = singleton(() => new AgentRepository())

/** The agent programme: its description, the user's rates and the rebates earned. */
export class AgentRepository {
  static getInstance(): AgentRepository {
    return instance.get()
  }

  getAgentDesc = () => callEndpoint<{ desc: string }>('/api/user/agent/desc').pipe(map((reply) => reply.desc))
  getAgentInfo = () => callEndpoint<AgentInfoBean>('/api/user/agent/info')
  /** `num` rebates after `lastId` (the newest without it). */
  getRebateLogs = (num: number, lastId?: number) =>
    callEndpoint<{ logs: RebateLog[] }>('/api/user/agent/rebateLogs', { num, last_id: lastId }).pipe(
      map((reply) => reply.logs),
    )
}
