import type { PageModule } from '@/core/module'
import { RuleRepository } from './RuleRepository'
import { SettingRepository } from './SettingRepository'
import { VPNRepository } from './VPNRepository'

export { RuleRepository } from './RuleRepository'
export { SettingRepository } from './SettingRepository'
export { VPNRepository } from './VPNRepository'

/** The connection: so far its repositories and the stored state the tray asks for. */
export const connectionModule: PageModule = {
  name: 'connection',
  repositories: () => {
    VPNRepository.getInstance()
    SettingRepository.getInstance()
    RuleRepository.getInstance()
  },
  delegate: () => ({
    getMode: () => VPNRepository.getInstance().getVpnMode(),
    getEnableTun: () => SettingRepository.getInstance().getEnableTun(),
  }),
}
