import { describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { RouterImpl } from '@/core/router/RouterImpl'

describe('addresses opened outside the page', () => {
  function router(serviceUrl?: string) {
    const opener = {
      open: vi.fn(async () => undefined),
      serviceUrl: () => serviceUrl,
      toast: vi.fn(),
      refused: vi.fn(),
    }
    const routerImpl = RouterImpl.create({}, createMemoryHistory())
    routerImpl.setExternalOpener(opener)
    return { routerImpl, opener }
  }
  const refusal = 'The service gave an address that cannot be opened.'

  it.each([
    ['https://a.example/x', true],
    ['http://b.example', true],
    ['HTTPS://c.example', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['ms-settings:network', false],
    ['c.example', false],
    ['', false],
  ])('%j opens in the browser: %s', async (url, opens) => {
    const { routerImpl, opener } = router()
    const opening = routerImpl.toExternalWebResult(url)
    if (opens) {
      await opening
      expect(opener.open).toHaveBeenCalledWith(url)
    } else {
      await expect(opening).rejects.toThrow(refusal)
      expect(opener.open).not.toHaveBeenCalled()
      expect(opener.refused).toHaveBeenCalledWith(url)
    }
  })

  it.each([
    ['https://help.example', 'opened'],
    ['file:///etc/passwd', 'refused'],
    [undefined, 'common_problem_url not found'],
  ])('the service page %s is %s', async (serviceUrl, outcome) => {
    const { routerImpl, opener } = router(serviceUrl)
    const opening = routerImpl.toService()
    if (outcome === 'refused') await expect(opening).rejects.toThrow(refusal)
    else await opening
    expect(opener.open.mock.calls.length).toBe(outcome === 'opened' ? 1 : 0)
    expect(opener.toast.mock.calls.flat()).toEqual(serviceUrl ? [] : [outcome])
  })
})
