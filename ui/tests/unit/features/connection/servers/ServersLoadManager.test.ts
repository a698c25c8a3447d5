import { of, Subject, throwError } from 'rxjs'
import { describe, expect, it } from 'vitest'
import { VPNRepository } from '@/features/connection/VPNRepository'
import { AccountManager } from '@/features/connection/AccountManager'
import { LoadState, ServersLoadManager } from '@/features/connection/servers/ServersLoadManager'
import { Route } from '@/records/enums'
import type { ServersBean } from '@/records/hall'
import { AccountInfoProxy } from '@/state/AccountInfoProxy'
import { StorageKeys } from '@/state/keys'
import { ServersProxy } from '@/state/ServersProxy'
import { connectionWorld, node, serverList, USER } from '../../../support/connectionWorld'

function loader() {
  const world = connectionWorld({ entries: { [StorageKeys.servers]: JSON.stringify(serverList(Route.OUT)) } })
  world.start()
  const manager = ServersLoadManager.getInstance()
  const seen: string[] = []
  ServersProxy.getInstance().on('ServersChanged', (list) => seen.push(list ? 'list' : 'cleared'))
  manager.on('StateChanged', (state) => seen.push(`state ${state}`))
  manager.start()
  seen.length = 0
  world.outside.requestServers.mockClear()
  return { ...world, manager, seen }
}

describe('loading the server list', () => {
  it.each([
    [
      'a sign-in by password clears, then loads',
      (w: ReturnType<typeof loader>) => w.signIn.emit('Login', { code: 3 }),
      true,
    ],
    [
      'a sign-in by the stored token keeps the list',
      (w: ReturnType<typeof loader>) => w.signIn.emit('Login', { code: 0 }),
      false,
    ],
    ['a sign-out clears, then loads', (w: ReturnType<typeof loader>) => w.signIn.emit('Logout', { code: 0 }), true],
    ['a route change clears, then loads', () => VPNRepository.getInstance().setRoute(Route.IN), true],
    ['a new node class loads', () => setAccount(2), false],
    ['the time running out loads', () => AccountManager.getInstance().emit('AccountTimeExpired'), false],
    ['the traffic running out loads', () => AccountManager.getInstance().emit('AccountTrafficOver'), false],
  ])('%s', (_name, trigger, clears) => {
    const world = loader()
    trigger(world)
    expect(world.outside.requestServers).toHaveBeenCalledTimes(1)
    expect(world.seen[0]).toBe(clears ? 'cleared' : 'state 1')
    expect(world.manager.getState()).toBe(LoadState.LOAD_SUCCESS)
  })

  it('loads on focus only when the last list is a minute old and no load runs', () => {
    const world = loader()
    world.focus.set(false)
    world.clock.monotonic = 59_999
    world.focus.set(true)
    expect(world.outside.requestServers).not.toHaveBeenCalled()
    world.clock.monotonic = 60_000
    const pending = new Subject<ServersBean>()
    world.outside.requestServers.mockReturnValueOnce(pending)
    world.focus.set(false)
    world.focus.set(true)
    world.focus.set(false)
    world.focus.set(true)
    expect(world.outside.requestServers).toHaveBeenCalledTimes(1)
  })

  it('keeps the stored list when a load fails', () => {
    const world = loader()
    world.outside.requestServers.mockReturnValueOnce(throwError(() => new Error('offline')))
    world.manager.refreshServers(false)
    expect(world.manager.getState()).toBe(LoadState.LOAD_FAILED)
    expect(world.manager.getServers()).toEqual(serverList(Route.OUT))
    expect(world.logs).toContainEqual({ level: 'e', text: 'Load servers failed.' })
  })

  it('drops the answer of a load that a newer one replaced', () => {
    const world = loader()
    const old = new Subject<ServersBean>()
    world.outside.requestServers.mockReturnValueOnce(old)
    world.manager.refreshServers(false)
    world.manager.refreshServers(false)
    old.next(serverList(Route.IN))
    expect(world.manager.getServers()).toEqual(serverList(Route.OUT))
    expect(old.observed).toBe(false)
  })

  it.each([
    [true, ['state 1', 'list', 'state 2']],
    [false, ['state 1', 'state 2']],
  ])('announces an unchanged list again only when forced (%s)', (force, expected) => {
    const world = loader()
    world.manager.refreshServers(force)
    expect(world.seen).toEqual(expected)
  })

  it('stores the list without the nodes the core cannot run and tells the user once per such list', () => {
    const world = loader()
    const good = serverList(Route.OUT)
    const withBad = (port: number) =>
      serverList(Route.OUT, { nodes: [...good.nodes, node(9, 'Bad', { port }), node(10, 'HK 01')] })
    for (const list of [withBad(70000), withBad(70000), withBad(70001), good, withBad(70000)]) {
      world.outside.requestServers.mockReturnValueOnce(of(list))
      world.manager.refreshServers(false)
    }
    expect(world.manager.getServers()!.nodes.map((n) => n.name)).toEqual(['HK 01', 'HK 02', 'HK 03', 'HK 01 (2)'])
    // The same list again says nothing; another reason for the same node neither.
    expect(world.outside.feedback.toastInfo.mock.calls).toEqual([
      ['server_list_left_out {"count":1}'],
      ['server_list_left_out {"count":1}'],
    ])
    expect(world.logs).toContainEqual({ level: 'w', text: 'Server left out: node 3 "Bad": port 70000 is outside 1 to 65535' })
    expect(world.logs).toContainEqual({ level: 'i', text: 'Server renamed: node 4 "HK 01" is shown as "HK 01 (2)"' })
  })
})

function setAccount(nodeClass: number) {
  const proxy = AccountInfoProxy.getInstance()
  proxy.setData(AccountInfoProxy.fromInfo(USER))
  proxy.setData({ ...AccountInfoProxy.fromInfo(USER), node_class: nodeClass })
}
