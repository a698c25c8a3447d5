import { describe, expect, it, vi } from 'vitest'
import { RuleRepository } from '@/features/connection/RuleRepository'
import { ClashRuleManager } from '@/features/connection/rules/ClashRuleManager'
import { chooseRule } from '@/features/connection/rules/ruleChoice'
import type { RuleSource } from '@/features/connection/rules/RuleSource'
import { ClashMode, Route } from '@/records/enums'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { ConfigProxy } from '@/state/ConfigProxy'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { apiConfig, connectionWorld, settle, USER } from '../../../support/connectionWorld'

describe('the rule file choice', () => {
  it.each([
    [true, ClashMode.GLOBAL, Route.IN, 'blackGlobal', 'rules/black/global.yaml'],
    [true, ClashMode.RULE, Route.OUT, 'blackOut', 'rules/black/out.yaml'],
    [true, ClashMode.RULE, Route.IN, 'blackIn', 'rules/black/in.yaml'],
    [false, ClashMode.GLOBAL, Route.OUT, 'global', 'rules/global.yaml'],
    [false, ClashMode.RULE, Route.OUT, 'out', 'rules/out.yaml'],
    [false, ClashMode.DIRECT, Route.IN, 'in', 'rules/in.yaml'],
    [false, undefined, Route.IN, 'in', 'rules/in.yaml'],
  ] as const)('black %s, mode %s, route %s: %s', (black, mode, route, source, file) => {
    expect(chooseRule(black, mode, route)).toEqual({ source, builtIn: file.split('/') })
  })
})

describe('the rule manager', () => {
  function rules() {
    const world = connectionWorld()
    world.start()
    const manager = ClashRuleManager.getInstance()
    const changes: string[] = []
    manager.on('RuleChanged', ({ path }) => changes.push(path))
    return { ...world, manager, changes }
  }

  it('follows the user, the mode and the route, telling only real changes', () => {
    const { manager, changes } = rules()
    expect(manager.getRule()).toEqual({ path: '/assets/rules/black/global.yaml' })
    const app = AppInfoProxy.getInstance()
    app.setVpnMode(ClashMode.RULE)
    SelfInfoProxy.getInstance().setInfo(USER)
    app.setVpnMode(ClashMode.DIRECT)
    app.setRoute(Route.IN)
    app.setVpnMode(ClashMode.GLOBAL)
    SelfInfoProxy.getInstance().clear()
    expect(changes).toEqual([
      '/assets/rules/black/out.yaml',
      '/assets/rules/out.yaml',
      '/assets/rules/in.yaml',
      '/assets/rules/global.yaml',
      '/assets/rules/black/global.yaml',
    ])
  })

  it('prefers the downloaded file of the chosen source, and the core gets it', async () => {
    const world = rules()
    ConfigProxy.getInstance().setData(apiConfig())
    const source = RuleRepository.getInstance().sources.blackGlobal as RuleSource
    await source.start()
    await settle(30)
    expect(world.changes).toEqual(['/data/download/file/global.yaml'])
    expect(world.sent().at(-1)).toMatchObject({ rulePath: '/data/download/file/global.yaml' })
    expect(vi.mocked(world.outside.downloadRule)).toHaveBeenCalledWith('http://svc/rules/black/global.yaml')
  })
})
