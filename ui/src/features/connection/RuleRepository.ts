import { Emitter } from '@/lib/Emitter'
import { instanceSlot } from '@/state/singleton'

/** One rule file source (RuleSource). */
export interface RulePathSource {
  getPath(): string | undefined
  on(event: 'RulePathChanged', listener: (path: string | undefined) => void): void
}

export interface RuleSources {
  in: RulePathSource
  out: RulePathSource
  global: RulePathSource
  blackIn: RulePathSource
  blackOut: RulePathSource
  blackGlobal: RulePathSource
}

type PathEvent =
  | 'InRulePathChanged'
  | 'OutRulePathChanged'
  | 'GlobalRulePathChanged'
  | 'BlackInRulePathChanged'
  | 'BlackOutRulePathChanged'
  | 'BlackGlobalRulePathChanged'

const EVENTS: Record<keyof RuleSources, PathEvent> = {
  in: 'InRulePathChanged',
  out: 'OutRulePathChanged',
  global: 'GlobalRulePathChanged',
  blackIn: 'BlackInRulePathChanged',
  blackOut: 'BlackOutRulePathChanged',
  blackGlobal: 'BlackGlobalRulePathChanged',
}

const slot = instanceSlot<RuleRepository>('RuleRepository')

/** The downloaded rule files of the six sources (nothing: the installation's file is used). */
export class RuleRepository extends Emitter<Record<PathEvent, string | undefined>> {
  static readonly getInstance = slot.get
  static readonly create = (sources: RuleSources) => slot.set(new RuleRepository(sources))
  static readonly reset = slot.reset

  constructor(readonly sources: RuleSources) {
    super()
    for (const [name, event] of Object.entries(EVENTS) as [keyof RuleSources, PathEvent][]) {
      sources[name].on('RulePathChanged', (path) => this.emit(event, path))
    }
  }

  /** The path of a source by its name. */
  getRulePath = (name: keyof RuleSources) => this.sources[name].getPath()
  getInRulePath = () => this.sources.in.getPath()
  getOutRulePath = () => this.sources.out.getPath()
  getGlobalRulePath = () => this.sources.global.getPath()
  getBlackInRulePath = () => this.sources.blackIn.getPath()
  getBlackOutRulePath = () => this.sources.blackOut.getPath()
  getBlackGlobalRulePath = () => this.sources.blackGlobal.getPath()

  /** Every path event, for listeners that follow all six. */
  static readonly pathEvents: readonly PathEvent[] = Object.values(EVENTS)
}
