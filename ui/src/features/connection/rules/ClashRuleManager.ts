import { RuleRepository } from '@/features/connection/RuleRepository'
import { Emitter } from '@/lib/Emitter'
import { PathUtil } from '@/lib/PathUtil'
import type { ClashMode, Route } from '@/records/enums'
import type { InfoBean } from '@/records/user'
import { instanceSlot } from '@/state/singleton'
import type { EventSource } from '../ports'
import { chooseRule } from './ruleChoice'

export interface ClashRuleDeps {
  /** The signed-in user's record (SelfRepository / SelfInfoProxy). */
  self: EventSource<{ SelfInfoChanged: InfoBean | undefined }> & { getInfo(): InfoBean | undefined }
  vpn: EventSource<{ RouteChanged: Route; VPNModeChanged: ClashMode | undefined }> & {
    getRoute(): Route
    getVpnMode(): ClashMode | undefined
  }
  rules: RuleRepository
  assetsDir(): string
}

const slot = instanceSlot<ClashRuleManager>('ClashRuleManager')

/** Chooses the rule file of the core's configuration. */
export class ClashRuleManager extends Emitter<{ RuleChanged: { path: string } }> {
  private path: string

  static readonly getInstance = slot.get
  static readonly create = (deps: ClashRuleDeps) => slot.set(new ClashRuleManager(deps))
  static readonly reset = slot.reset

  constructor(private readonly deps: ClashRuleDeps) {
    super()
    this.path = this.choose()
    const update = () => this.update()
    deps.self.on('SelfInfoChanged', update)
    deps.vpn.on('RouteChanged', update)
    deps.vpn.on('VPNModeChanged', update)
    for (const event of RuleRepository.pathEvents) deps.rules.on(event, update)
  }

  getRule(): { path: string } {
    return { path: this.path }
  }

  private choose(): string {
    const info = this.deps.self.getInfo()
    const black = !info || info.is_black
    const { source, builtIn } = chooseRule(black, this.deps.vpn.getVpnMode(), this.deps.vpn.getRoute())
    return this.deps.rules.getRulePath(source) ?? PathUtil.join(this.deps.assetsDir(), ...builtIn)
  }

  private update(): void {
    const path = this.choose()
    if (path === this.path) return
    this.path = path
    this.emit('RuleChanged', { path })
  }
}
