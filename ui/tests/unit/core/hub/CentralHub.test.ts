import { describe, expect, it } from 'vitest'

describe('CentralHub', () => {
  it('hands out the members set on it and names a member read before it was set', async () => {
    const { CentralHub } = await import('@/core/hub/CentralHub')
    CentralHub.reset()
    expect(() => CentralHub.toastService).toThrow('CentralHub.toastService is not set')
    const kv = { getItem: () => undefined } as never
    CentralHub.set('kvService', kv)
    expect(CentralHub.kvService).toBe(kv)
    // Other property reads (promise checks, framework probes) are not member lookups.
    expect((CentralHub as unknown as { then?: unknown }).then).toBeUndefined()
    CentralHub.reset()
  })
})
