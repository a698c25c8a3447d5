import { describe, expect, it, vi } from 'vitest'
import { composeDelegate } from '@/bridge/HybridPageDelegate'
import { collectViews, fetchFirstScreens, soleOwner, type PageModule } from '@/core/module'

const view = () => Promise.resolve({})

describe('page modules', () => {
  it('collects the views of all modules and refuses a route owned twice', () => {
    const a: PageModule = { name: 'a', views: { SplashView: view } }
    const b: PageModule = { name: 'b', views: { MainView: view } }
    expect(Object.keys(collectViews([a, b]))).toEqual(['SplashView', 'MainView'])
    expect(() => collectViews([a, { name: 'c', views: { SplashView: view } }])).toThrow(
      'The route SplashView has two views: modules a and c',
    )
  })

  it('fetches every first screen at once; one that fails to arrive is left to the screen that shows it', async () => {
    const unhandled = vi.fn()
    process.on('unhandledRejection', unhandled)
    const splash = vi.fn(view)
    const main = vi.fn(() => Promise.reject(new Error('offline')))
    fetchFirstScreens([{ name: 'a', firstScreens: [splash] }, { name: 'b' }, { name: 'c', firstScreens: [main] }])
    expect([splash, main].map((load) => load.mock.calls.length)).toEqual([1, 1])
    await new Promise((resolve) => setTimeout(resolve, 0))
    process.off('unhandledRejection', unhandled)
    expect(unhandled).not.toHaveBeenCalled()
  })

  it('takes a one-owner hook from the module that gives it', () => {
    const checker = () => ({ confirmLoginPromise: async () => undefined })
    expect(soleOwner([{ name: 'a' }, { name: 'b', loginChecker: checker }], 'loginChecker')).toBe(checker)
    expect(() =>
      soleOwner(
        [
          { name: 'a', serviceUrl: () => 'x' },
          { name: 'b', serviceUrl: () => 'y' },
        ],
        'serviceUrl',
      ),
    ).toThrow('serviceUrl is given by two modules: a, b')
  })

  it('composes the page delegate from its parts; a missing part fails when it is called', () => {
    const delegate = composeDelegate([
      { owner: 'connection', part: { getMode: () => 'rule', getEnableTun: () => true } },
      { owner: 'account', part: { isLoggedIn: () => false } },
    ])
    expect([delegate.getMode(), delegate.getEnableTun(), delegate.isLoggedIn()]).toEqual(['rule', true, false])
    expect(() => delegate.startClash()).toThrow('No page module handles startClash')
    expect(() =>
      composeDelegate([
        { owner: 'a', part: { getMode: () => 'rule' } },
        { owner: 'b', part: { getMode: () => 'global' } },
      ]),
    ).toThrow('The page operation getMode is given by two modules: a and b')
  })
})
