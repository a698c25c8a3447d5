import { singleton } from '@/state/environment'

const instance = singleton(() => new RuleRepository())

/**
 * The rule files: their sources download through the download cache and are checked by the
 * native side (filled in by the connection feature; the rule addresses come with the API
 * configuration, so it has no endpoint of its own).
 */
export class RuleRepository {
  static getInstance(): RuleRepository {
    return instance.get()
  }
}
