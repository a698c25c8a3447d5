import { describe, expect, it } from 'vitest'
import { createApp, defineComponent, h, nextTick, type Component } from 'vue'
import { buildRoutes } from '@/core/router/routes'

async function render(component: Component): Promise<HTMLElement> {
  const host = document.createElement('div')
  const app = createApp({ render: () => h(component) })
  app.mount(host)
  await nextTick()
  return host
}

describe('the route table', () => {
  it('a route whose feature gives no page says so instead of showing nothing', async () => {
    const owned = defineComponent({ render: () => h('p', 'the shop') })
    const routes = buildRoutes({ ShopView: () => Promise.resolve(owned) })
    const load = (name: string) => (routes.find((r) => r.name === name)!.component as () => Promise<Component>)()
    expect((await render(await load('ShopView'))).textContent).toBe('the shop')
    const missing = await render(await load('InviteView'))
    expect(missing.querySelector('[data-route=InviteView]')?.textContent).toContain('not available in this version')
  })
})
