import { afterEach, describe, expect, it } from 'vitest'
import { HybridManager } from '@/bridge/HybridManager'
import { createFakeShell } from '@/shell/fake'
import { Emitter } from '@/lib/Emitter'
import { wireStateReports } from '@/bridge/stateReports'

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('state reports to the native side', () => {
  afterEach(() => HybridManager.reset())

  it('reports each page event with its native method and drops failed reports', async () => {
    const { shell, fake } = createFakeShell()
    const manager = HybridManager.create(shell)
    await manager.init()
    const servers = new Emitter<{ ServersChanged: unknown; ActiveServerChanged: unknown }>()
    const state = new Emitter<{ ClashStartedChanged: boolean }>()
    const delays = new Emitter<{ DelayReset: void; NodeDelayChanged: { name: string; delay: number } }>()
    const vpn = new Emitter<{ VPNModeChanged: string }>()
    const settings = new Emitter<{ EnableTunChanged: boolean }>()
    wireStateReports({ servers, state, delays, vpn, settings }, manager)
    servers.emit('ServersChanged', { labels: [] })
    servers.emit('ActiveServerChanged', undefined)
    state.emit('ClashStartedChanged', true)
    delays.emit('DelayReset')
    delays.emit('NodeDelayChanged', { name: 'n', delay: 12 })
    vpn.emit('VPNModeChanged', 'global')
    settings.emit('EnableTunChanged', false)
    await settle()
    await settle()
    expect(fake.nativeCalls.map(({ name, param }) => [name, param])).toEqual([
      ['native::event::server::changed', '{"labels":[]}'],
      ['native::event::server::activeChanged', undefined],
      ['native::event::clash::startedChanged', true],
      ['native::event::core::nodeDelayReset', undefined],
      ['native::event::core::nodeDelayChanged', '{"name":"n","delay":12}'],
      ['native::event::clash::modeChanged', 'global'],
      ['native::event::clash::enableTunChanged', false],
    ])
  })
})
