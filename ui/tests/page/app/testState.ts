import { RouterImpl } from '@/core/router/RouterImpl'

export const testState = {
  mounts: {} as Record<string, number>,
  unmounts: {} as Record<string, number>,
}

/** A login that the page test decides by clicking the test login page's buttons. */
export const testLogin = {
  signedIn: false,
  pending: undefined as undefined | { resolve: () => void; reject: (e: Error) => void },
  confirmLoginPromise(): Promise<void> {
    if (testLogin.signedIn) return Promise.resolve()
    return new Promise<void>((resolve, reject) => {
      testLogin.pending = { resolve, reject }
      RouterImpl.getInstance().toLogin()
    })
  },
  finish(ok: boolean): void {
    const pending = testLogin.pending
    testLogin.pending = undefined
    testLogin.signedIn = ok
    // The login page closes first; the waiting navigation goes on from the page it came from.
    const router = RouterImpl.getInstance()
    router.once('AfterRoute', () => {
      if (ok) pending?.resolve()
      else pending?.reject(new Error('login canceled'))
    })
    router.back()
  },
}
