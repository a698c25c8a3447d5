import { firstValueFrom, throwError } from 'rxjs'
import { describe, expect, it } from 'vitest'
import { LoginType } from '@/features/account/VerifyRepository'
import { VPNRepository } from '@/features/connection/VPNRepository'
import { ClashConfigManager, ServerApplyState } from '@/features/connection/ClashConfigManager'
import { ClashStateManager } from '@/features/connection/ClashStateManager'
import { EnhancedMode, Route } from '@/records/enums'
import { StorageKeys } from '@/state/keys'
import { ServersProxy } from '@/state/ServersProxy'
import { connectionWorld, deferred, serverList, settle } from '../../support/connectionWorld'

const BLACK_GLOBAL = '/assets/rules/black/global.yaml'
const STORED = { [StorageKeys.servers]: JSON.stringify(serverList(Route.OUT)) }

async function started(world = connectionWorld()) {
  const loaders = world.start()
  await settle(50)
  return { ...world, loaders, config: ClashConfigManager.getInstance(), vpn: VPNRepository.getInstance() }
}

describe('the configuration applier', () => {
  it('sends the stored state once at start-up', async () => {
    const { sent, config } = await started()
    expect(sent()).toEqual([
      {
        route: 0,
        enhancedMode: 'fake-ip',
        enableTun: false,
        servers: undefined,
        rulePath: BLACK_GLOBAL,
        apiServer: '',
      },
    ])
    expect(config.getServerApplyState()).toBe(ServerApplyState.APPLY_SUCCESS)
  })

  it('sends a route change with the other applied values, then the new list once loaded', async () => {
    const world = await started()
    await world.loaders.startLoaders()
    await settle(50)
    const before = world.sent().length
    world.vpn.setRoute(Route.IN)
    await settle(80)
    const after = world.sent().slice(before)
    expect(after[0]).toMatchObject({ route: 1, servers: serverList(Route.OUT) })
    expect(after.at(-1)).toMatchObject({ route: 1, servers: serverList(Route.IN) })
    expect(world.outside.requestServers).toHaveBeenLastCalledWith(Route.IN)
  })

  it.each([
    ['route', (c: ClashConfigManager) => c.setRoute(Route.OUT)],
    ['DNS mode', (c: ClashConfigManager) => c.setEnhancedMode('fake-ip')],
    ['TUN', (c: ClashConfigManager) => c.setEnableTun(false)],
    ['servers (an equal copy)', (c: ClashConfigManager) => c.setServers(serverList(Route.OUT))],
    ['rule file', (c: ClashConfigManager) => c.setRulePath(BLACK_GLOBAL)],
    ['API server', (c: ClashConfigManager) => c.setApiServer('')],
  ])('sends nothing for an unchanged %s', async (_field, set) => {
    const { sent, config } = await started(connectionWorld({ entries: STORED }))
    await firstValueFrom(set(config), { defaultValue: undefined })
    expect(sent()).toHaveLength(1)
  })

  it('sends a refused value again when it is asked for again, and not along with other changes', async () => {
    const { sent, config, native } = await started()
    native.updateConfig.mockRejectedValueOnce('core refused')
    await expect(firstValueFrom(config.setRoute(Route.IN))).rejects.toBe('core refused')
    await firstValueFrom(config.setEnableTun(true), { defaultValue: undefined })
    await firstValueFrom(config.setRoute(Route.IN), { defaultValue: undefined })
    expect(
      sent()
        .slice(1)
        .map(({ route, enableTun }) => ({ route, enableTun })),
    ).toEqual([
      { route: 1, enableTun: false },
      { route: 0, enableTun: true },
      { route: 1, enableTun: true },
    ])
  })

  it('lets only the latest apply decide the apply state', async () => {
    const world = connectionWorld()
    const first = deferred()
    const second = deferred()
    world.native.updateConfig.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise)
    const { config } = await started(world)
    const states: number[] = []
    config.on('ServerApplyStateChanged', (state) => states.push(state))
    const servers = config.applyServers(serverList(Route.OUT))
    servers.subscribe({ error: () => undefined })
    first.reject('first failed')
    await settle(30)
    expect(config.getServerApplyState()).toBe(ServerApplyState.APPLYING)
    second.resolve()
    await settle(30)
    expect(config.getServerApplyState()).toBe(ServerApplyState.APPLY_SUCCESS)
    expect(states).toEqual([ServerApplyState.APPLY_SUCCESS])
    // The user reads it in plain words; the native text is in the log.
    expect(world.outside.feedback.toastError).toHaveBeenCalledWith(new Error('config_apply_failed'))
    expect(world.logs).toContainEqual({ level: 'e', text: 'Apply config failed.' })
  })

  it.each([
    ['failed to write /data/clash/config.yaml.tmp: No space left on device', 'reason_disk_full'],
    ['Permission denied', 'reason_cannot_write'],
    ['Valid clash config failed. proxy A: duplicate name\n', 'reason_core_refused'],
  ])('says in plain words why a change was not applied: %s', async (native, reason) => {
    const world = connectionWorld({ entries: STORED })
    await started(world)
    world.native.updateConfig.mockRejectedValueOnce(native)
    VPNRepository.getInstance().setEnhancedMode(EnhancedMode.NONE)
    await settle(30)
    expect(world.outside.feedback.toastError).toHaveBeenCalledWith(
      new Error(`config_apply_failed_because {"reason":"${reason}"}`),
    )
  })

  it.each([
    [
      'route',
      () => VPNRepository.getInstance().setRoute(Route.IN),
      () => VPNRepository.getInstance().getRoute(),
      Route.OUT,
    ],
    [
      'DNS mode',
      () => VPNRepository.getInstance().setEnhancedMode(EnhancedMode.NONE),
      () => VPNRepository.getInstance().getEnhancedMode(),
      EnhancedMode.FAKE_IP,
    ],
  ] as const)('stores the %s back when the core did not take the change', async (_name, change, read, before) => {
    const world = connectionWorld({ entries: STORED })
    await started(world)
    expect(read()).toBe(before)
    world.native.updateConfig.mockRejectedValueOnce('No space left on device')
    change()
    await settle(30)
    expect(read()).toBe(before)
    expect(world.outside.feedback.toastError).toHaveBeenCalledTimes(1)
  })

  it('sends the whole state again after a failed first apply (a forced refresh of the same list)', async () => {
    const world = connectionWorld({ entries: STORED })
    world.native.updateConfig.mockRejectedValueOnce('no core yet')
    const { config, sent } = await started(world)
    expect(config.getServerApplyState()).toBe(ServerApplyState.APPLY_FAILED)
    ServersProxy.getInstance().setData(serverList(Route.OUT), true)
    await settle(30)
    expect(sent()).toHaveLength(2)
    expect(sent()[1]).toMatchObject({ route: 0, servers: serverList(Route.OUT) })
    expect(config.getServerApplyState()).toBe(ServerApplyState.APPLY_SUCCESS)
  })

  it('announces the applied servers after every apply, an unchanged list included', async () => {
    const { config, sent } = await started(connectionWorld({ entries: STORED }))
    const announced: unknown[] = []
    config.on('ProxyChanged', (servers) => announced.push(servers))
    ServersProxy.getInstance().setData(serverList(Route.OUT), true)
    await settle(30)
    expect(sent()).toHaveLength(1)
    expect(announced).toEqual([serverList(Route.OUT)])
  })
})

describe('a route change while connected', () => {
  async function connected(world = connectionWorld()) {
    world.signIn.logined = true
    const running = await started(world)
    await running.loaders.startLoaders()
    await settle(50)
    await firstValueFrom(ClashStateManager.getInstance().startClash(), { defaultValue: undefined })
    return running
  }

  it('keeps the running list until the new one is applied', async () => {
    const world = await connected()
    const before = world.sent().length
    world.vpn.setRoute(Route.IN)
    await settle(80)
    const servers = world
      .sent()
      .slice(before)
      .map((s) => s.servers)
    expect(servers).toEqual([serverList(Route.OUT), serverList(Route.IN)])
    expect(world.native.stopClash).not.toHaveBeenCalled()
  })

  it('stops the core and tells the user when the new list cannot be loaded', async () => {
    const world = await connected()
    world.outside.requestServers.mockImplementation(() => throwError(() => new Error('net down')))
    const before = world.sent().length
    world.vpn.setRoute(Route.IN)
    await settle(80)
    expect(world.native.stopClash).toHaveBeenCalledTimes(1)
    expect(world.outside.feedback.toastInfo).toHaveBeenCalledWith('server_list_tip_load_failed')
    expect(
      world
        .sent()
        .slice(before)
        .map((s) => s.servers),
    ).toEqual([serverList(Route.OUT), undefined])
    expect(ClashStateManager.getInstance().isClashStarted()).toBe(false)
  })
})

describe('a list cleared and loaded again', () => {
  it.each([
    ['disconnected', false],
    ['connected', true],
  ])('sends nothing when a sign-in brings the same list back (%s)', async (_name, connect) => {
    const world = connectionWorld()
    world.signIn.logined = true
    const running = await started(world)
    await running.loaders.startLoaders()
    await settle(50)
    if (connect) await firstValueFrom(ClashStateManager.getInstance().startClash(), { defaultValue: undefined })
    const before = world.sent().length
    world.signIn.emit('Login', { code: LoginType.ACCOUNT })
    await settle(80)
    expect(world.outside.requestServers).toHaveBeenCalledTimes(2)
    expect(world.sent().slice(before)).toEqual([])
  })

  it('applies the clear when the new list cannot be loaded, though disconnected', async () => {
    const running = await started()
    await running.loaders.startLoaders()
    await settle(50)
    running.outside.requestServers.mockImplementation(() => throwError(() => new Error('net down')))
    const before = running.sent().length
    running.signIn.emit('Logout', { code: 0 })
    await settle(80)
    expect(
      running
        .sent()
        .slice(before)
        .map((s) => s.servers),
    ).toEqual([undefined])
    expect(running.native.stopClash).not.toHaveBeenCalled()
  })
})
