import { callEndpoint } from '@/api/endpoints'
import { singleton } from '@/state/environment'

const instance = singleton(() => new AgentRepository())

/** The agent programme: description, rates and rebates (filled in by the rewards feature). */
export class AgentRepository {
  static getInstance(): AgentRepository {
    return instance.get()
  }

  getDesc = () => callEndpoint('/api/user/agent/desc')
  getInfo = () => callEndpoint('/api/user/agent/info')
  getRebateLogs = (num: number, lastId?: number) => callEndpoint('/api/user/agent/rebateLogs', { num, last_id: lastId })
  getInviteActivity = () => callEndpoint('/api/hall/activity/7')
  getQuickLoginInfo = (redirect?: 'invite' | 'shop') =>
    callEndpoint('/api/user/passport/quickLoginInfo', { redirect: redirect || undefined })
}
