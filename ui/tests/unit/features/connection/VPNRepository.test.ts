import { describe, expect, it } from 'vitest'
import { guardRoute, VPNRepository } from '@/features/connection/VPNRepository'
import { Route } from '@/records/enums'
import { ConfigProxy } from '@/state/ConfigProxy'
import { apiConfig, connectionWorld } from '../../support/connectionWorld'

describe('the route guard', () => {
  it.each([
    ['an empty list', Route.IN, [], Route.OUT],
    ['a list with the route', Route.IN, [Route.OUT, Route.IN], Route.IN],
    ['a list of IN only', Route.OUT, [Route.IN], Route.IN],
    ['a list of OUT only', Route.IN, [Route.OUT], Route.OUT],
  ] as const)('keeps a route the service offers: %s', (_name, current, available, expected) => {
    expect(guardRoute(current, available)).toBe(expected)
  })

  it('switches the stored route when a new API configuration leaves it out, clearing the chosen server', () => {
    const world = connectionWorld()
    world.start()
    const vpn = VPNRepository.getInstance()
    vpn.setVpnServer({ labelCode: 'none', proxyName: 'HK 01' })
    const events: unknown[] = []
    vpn.on('RouteChanged', (route) => events.push({ route, server: vpn.getVpnServer() }))
    ConfigProxy.getInstance().setData(apiConfig({ available_routes: [Route.IN] }))
    expect(events).toEqual([{ route: Route.IN, server: undefined }])
  })
})
