import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { HybridManager } from '@/bridge/HybridManager'
import { createFakeShell } from '@/shell/fake'
import { Emitter } from '@/lib/Emitter'
import { DELAY_REPORT_GATHER_MS, DELAY_REPORTS_PER_TASK, wireStateReports } from '@/bridge/stateReports'

// Past the gathering of delays and the tasks that send what waits.
const settle = () => vi.advanceTimersByTimeAsync(2 * DELAY_REPORT_GATHER_MS)
const nextTask = () => vi.advanceTimersToNextTimerAsync()

describe('state reports to the native side', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => {
    vi.useRealTimers()
    HybridManager.reset()
  })

  async function wired() {
    const { shell, fake } = createFakeShell()
    const manager = HybridManager.create(shell)
    await manager.init()
    const servers = new Emitter<{ ServersChanged: unknown; ActiveServerChanged: unknown }>()
    const state = new Emitter<{ ClashStartedChanged: boolean }>()
    const delays = new Emitter<{ DelayReset: void; NodeDelayChanged: { name: string; delay: number } }>()
    const vpn = new Emitter<{ VPNModeChanged: string }>()
    const settings = new Emitter<{ EnableTunChanged: boolean }>()
    wireStateReports({ servers, state, delays, vpn, settings }, manager)
    const calls = () => fake.nativeCalls.map(({ name, param }) => [name, param])
    return { servers, state, delays, vpn, settings, calls }
  }

  it('reports each page event with its native method and drops failed reports', async () => {
    const { servers, state, delays, vpn, settings, calls } = await wired()
    servers.emit('ServersChanged', { labels: [] })
    servers.emit('ActiveServerChanged', undefined)
    state.emit('ClashStartedChanged', true)
    delays.emit('DelayReset')
    delays.emit('NodeDelayChanged', { name: 'n', delay: 12 })
    vpn.emit('VPNModeChanged', 'global')
    settings.emit('EnableTunChanged', false)
    await settle()
    expect(calls()).toEqual([
      ['native::event::server::changed', '{"labels":[]}'],
      ['native::event::server::activeChanged', undefined],
      ['native::event::clash::startedChanged', true],
      ['native::event::core::nodeDelayReset', undefined],
      ['native::event::clash::modeChanged', 'global'],
      ['native::event::clash::enableTunChanged', false],
      ['native::event::core::nodeDelayChanged', '{"name":"n","delay":12}'],
    ])
  })

  it('reports after the task that made the change, one a task, in order; a waiting state is replaced by its latest', async () => {
    const { servers, vpn, delays, calls } = await wired()
    servers.emit('ServersChanged', { labels: ['a'] })
    vpn.emit('VPNModeChanged', 'global')
    delays.emit('DelayReset')
    servers.emit('ServersChanged', { labels: ['b'] })
    expect(calls()).toEqual([])
    await nextTask()
    expect(calls()).toEqual([['native::event::clash::modeChanged', 'global']])
    await nextTask()
    await nextTask()
    expect(calls()).toEqual([
      ['native::event::clash::modeChanged', 'global'],
      ['native::event::core::nodeDelayReset', undefined],
      ['native::event::server::changed', '{"labels":["b"]}'],
    ])
    await settle()
    expect(calls()).toHaveLength(3)
  })

  it('sends the latest delay of each node after a moment, a slice a task, and nothing from before a reset', async () => {
    const { delays, calls } = await wired()
    delays.emit('NodeDelayChanged', { name: 'old', delay: -2 })
    delays.emit('DelayReset')
    const count = DELAY_REPORTS_PER_TASK + 5
    for (let i = 0; i < count; i++) delays.emit('NodeDelayChanged', { name: `n${i}`, delay: -2 })
    delays.emit('NodeDelayChanged', { name: 'n0', delay: 40 })
    await vi.advanceTimersByTimeAsync(DELAY_REPORT_GATHER_MS - 1)
    expect(calls()).toEqual([['native::event::core::nodeDelayReset', undefined]])
    await nextTask() // the gathering ends
    await nextTask()
    expect(calls()).toHaveLength(1 + DELAY_REPORTS_PER_TASK)
    expect(calls()[1]).toEqual(['native::event::core::nodeDelayChanged', '{"name":"n0","delay":40}'])
    await nextTask()
    expect(calls()).toHaveLength(1 + count)
    expect(calls().some(([, param]) => String(param).includes('"old"'))).toBe(false)
  })

  it('sends a delay measured after a reset after that reset, though the reset waited behind older delays', async () => {
    const { delays, calls } = await wired()
    delays.emit('NodeDelayChanged', { name: 'n', delay: 10 })
    await vi.advanceTimersByTimeAsync(DELAY_REPORT_GATHER_MS) // gathered, its task not yet run
    delays.emit('DelayReset')
    delays.emit('NodeDelayChanged', { name: 'n', delay: 20 })
    await settle()
    expect(calls()).toEqual([
      ['native::event::core::nodeDelayChanged', '{"name":"n","delay":10}'],
      ['native::event::core::nodeDelayReset', undefined],
      ['native::event::core::nodeDelayChanged', '{"name":"n","delay":20}'],
    ])
  })
})
