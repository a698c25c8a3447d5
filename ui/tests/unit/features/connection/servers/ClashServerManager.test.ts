import { firstValueFrom } from 'rxjs'
import { describe, expect, it } from 'vitest'
import { VPNRepository } from '@/features/connection/VPNRepository'
import { ClashConfigManager } from '@/features/connection/ClashConfigManager'
import { ClashServerManager } from '@/features/connection/servers/ClashServerManager'
import { DEFAULT_SERVER } from '@/features/connection/servers/serverLabels'
import { Route } from '@/records/enums'
import type { VpnServer } from '@/state/beans'
import { StorageKeys } from '@/state/keys'
import { ServersProxy } from '@/state/ServersProxy'
import { connectionWorld, deferred, node, serverList, settle } from '../../../support/connectionWorld'

const appInfo = (vpnServer?: VpnServer) => JSON.stringify({ machineCode: 'm', vpnMode: 'global', vpnServer })

async function servers(options: { stored?: VpnServer; list?: ReturnType<typeof serverList> } = {}) {
  const entries: Record<string, string> = { [StorageKeys.appInfo]: appInfo(options.stored) }
  if (options.list) entries[StorageKeys.servers] = JSON.stringify(options.list)
  const world = connectionWorld({ entries })
  world.start()
  await settle(30)
  world.native.changeClashProxy.mockClear()
  const manager = ClashServerManager.getInstance()
  const events: string[] = []
  manager.on('ServersChanged', () => events.push('servers'))
  manager.on('ActiveServerChanged', () => events.push('active'))
  return { ...world, manager, events, vpn: VPNRepository.getInstance() }
}

describe('the chosen server after a new list', () => {
  const locked = serverList(Route.OUT, {
    nodes: serverList(Route.OUT).nodes.map((n) => (n.name === 'HK 01' ? { ...n, node_status: 0 as const } : n)),
  })
  const unlabelled = serverList(Route.OUT, { labels: [{ id: 2, code: 'chatgpt', name: 'ChatGPT' }] })
  const withoutIt = serverList(Route.OUT, { nodes: serverList(Route.OUT).nodes.filter((n) => n.name !== 'HK 01') })
  const hk01 = { labelCode: 'netflix', proxyName: 'HK 01' }
  // `told`: the server the user hears is gone, replaced by the automatic entry.
  it.each([
    ['none stored: the automatic entry', undefined, serverList(Route.OUT), DEFAULT_SERVER, undefined],
    ['a valid one stays', hk01, serverList(Route.OUT), hk01, undefined],
    ['its node locked: the automatic entry', hk01, locked, DEFAULT_SERVER, 'HK 01'],
    ['its node gone: the automatic entry', hk01, withoutIt, DEFAULT_SERVER, 'HK 01'],
    [
      'its label gone: the same node without a label',
      hk01,
      unlabelled,
      { labelCode: 'none', proxyName: 'HK 01' },
      undefined,
    ],
    [
      'an empty list: none',
      { labelCode: 'none', proxyName: 'HK 01' },
      serverList(Route.OUT, { nodes: [] }),
      undefined,
      undefined,
    ],
  ])('%s', async (_name, stored, list, expected, told) => {
    const world = await servers({ stored, list: serverList(Route.OUT) })
    ServersProxy.getInstance().setData(list, true)
    await settle(40)
    expect(world.vpn.getVpnServer()).toEqual(expected)
    const selected = expected ? ['GLOBAL->PROXY', `PROXY->${expected.proxyName}`] : []
    // Selected, and selected again by the reload of the new list.
    expect(world.proxyChanges().slice(0, 2)).toEqual(selected)
    expect(world.proxyChanges().slice(-2)).toEqual(selected)
    expect(world.events.slice(0, 2)).toEqual(['servers', 'active'])
    expect(world.outside.feedback.toastInfo.mock.calls).toEqual(
      told ? [[`server_list_chosen_gone ${JSON.stringify({ name: told, auto: 'server_name_url_test' })}`]] : [],
    )
  })

  it('logs the new list by names and counts, never with node credentials', async () => {
    const world = await servers()
    ServersProxy.getInstance().setData(serverList(Route.OUT, { nodes: [node(7, 'JP 07', { password: 'hunter2' })] }))
    const line = world.logs.find((l) => l.text.startsWith('onServersChanged. servers: '))!
    expect(line.text).toBe('onServersChanged. servers: 1 nodes [JP 07], 2 labels, 2 filters')
  })
})

describe('the stored server at start-up', () => {
  it.each([
    [
      'a label that is gone continues under "none"',
      { labelCode: 'hulu', proxyName: 'HK 02' },
      { labelCode: 'none', proxyName: 'HK 02' },
    ],
    ['a node that is gone is dropped', { labelCode: 'none', proxyName: 'JP 09' }, undefined],
    ['without a stored list it is dropped', { labelCode: 'none', proxyName: 'HK 02' }, undefined, false],
  ])('%s', (_name, stored, expected, withList = true) => {
    const entries: Record<string, string> = { [StorageKeys.appInfo]: appInfo(stored) }
    if (withList) entries[StorageKeys.servers] = JSON.stringify(serverList(Route.OUT))
    connectionWorld({ entries }).start()
    expect(VPNRepository.getInstance().getVpnServer()).toEqual(expected)
  })
})

describe('selecting a server', () => {
  it('stores it even when the core refuses, and waits for a running configuration update', async () => {
    const world = await servers({ list: serverList(Route.OUT) })
    const reload = deferred()
    world.native.updateConfig.mockReturnValueOnce(reload.promise)
    ClashConfigManager.getInstance().setRoute(Route.IN).subscribe()
    world.native.changeClashProxy.mockRejectedValue('Core not running')
    const selection = firstValueFrom(world.manager.activeServer({ labelCode: 'none', proxyName: 'HK 02' }), {
      defaultValue: undefined,
    })
    await settle(20)
    expect(world.native.changeClashProxy).not.toHaveBeenCalled()
    reload.resolve()
    await selection
    expect(world.proxyChanges().slice(0, 2)).toEqual(['GLOBAL->PROXY', 'PROXY->HK 02'])
    expect(world.vpn.getVpnServer()).toEqual({ labelCode: 'none', proxyName: 'HK 02' })
    expect(world.events).toContain('active')
  })

  it('a server the user chose while a new list waited for its turn is not replaced by the automatic entry', async () => {
    const world = await servers({ list: serverList(Route.OUT) })
    world.vpn.setVpnServer(undefined)
    const reload = deferred()
    world.native.updateConfig.mockReturnValueOnce(reload.promise)
    ClashConfigManager.getInstance().setRoute(Route.IN).subscribe()
    world.manager.activeServer({ labelCode: 'none', proxyName: 'HK 02' }).subscribe()
    ServersProxy.getInstance().setData(serverList(Route.OUT), true)
    reload.resolve()
    await settle(40)
    expect(world.vpn.getVpnServer()).toEqual({ labelCode: 'none', proxyName: 'HK 02' })
    expect(world.proxyChanges().at(-1)).toBe('PROXY->HK 02')
  })

  it('selects the stored server again when the core starts and after every configuration reload', async () => {
    const world = await servers({ stored: { labelCode: 'netflix', proxyName: 'HK 01' }, list: serverList(Route.OUT) })
    world.startRunning()
    await settle(20)
    expect(world.logs).toContainEqual({ level: 'i', text: 'onClashStartRunning' })
    await firstValueFrom(ClashConfigManager.getInstance().setRoute(Route.IN), { defaultValue: undefined })
    await settle(20)
    expect(world.proxyChanges()).toEqual(['GLOBAL->PROXY', 'PROXY->HK 01', 'GLOBAL->PROXY', 'PROXY->HK 01'])
  })
})

describe("a user's choice against the re-selections around it", () => {
  const CHOICE = { labelCode: 'none', proxyName: 'HK 02' }
  // Each trigger queues a re-selection while a configuration reload runs and the user's choice
  // already waits behind it.
  it.each([
    ['the reload ends (ConfigLoaded)', () => undefined],
    ['the core starts', (world: Awaited<ReturnType<typeof servers>>) => world.startRunning()],
    ['the list is announced again', () => ServersProxy.getInstance().setData(serverList(Route.OUT), true)],
  ])('the choice wins when %s before it ran', async (_name, trigger) => {
    const world = await servers({ list: serverList(Route.OUT) })
    expect(world.vpn.getVpnServer()).toEqual(DEFAULT_SERVER)
    const reload = deferred()
    world.native.updateConfig.mockReturnValueOnce(reload.promise)
    ClashConfigManager.getInstance().setRoute(Route.IN).subscribe()
    const choice = firstValueFrom(world.manager.activeServer(CHOICE), { defaultValue: undefined })
    trigger(world)
    reload.resolve()
    await choice
    await settle(40)
    expect(world.vpn.getVpnServer()).toEqual(CHOICE)
    expect(world.proxyChanges().at(-1)).toBe('PROXY->HK 02')
  })

  it('keeps one re-selection waiting, however many triggers come meanwhile', async () => {
    const world = await servers({ stored: { labelCode: 'netflix', proxyName: 'HK 01' }, list: serverList(Route.OUT) })
    const reload = deferred()
    world.native.updateConfig.mockReturnValueOnce(reload.promise)
    ClashConfigManager.getInstance().setRoute(Route.IN).subscribe()
    await settle(10)
    for (let i = 0; i < 3; i++) world.startRunning()
    reload.resolve()
    await settle(40)
    expect(world.proxyChanges()).toEqual(['GLOBAL->PROXY', 'PROXY->HK 01'])
  })
})

it('builds the display list once per change of the service list', async () => {
  const world = await servers({ list: serverList(Route.OUT) })
  const first = world.manager.getServers()
  expect(world.manager.getServers()).toBe(first)
  ServersProxy.getInstance().setData(serverList(Route.IN))
  const second = world.manager.getServers()
  expect(second).not.toBe(first)
  expect(second.labels[0]!.filters[0]!.nodes.map((n) => n.name)).toContain('CN 01')
  expect(world.manager.getActiveServer()).toMatchObject({ label: { code: 'none' }, node: { name: 'PROXY-url-test' } })
})
