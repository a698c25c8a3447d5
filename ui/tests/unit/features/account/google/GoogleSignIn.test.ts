import { describe, expect, it } from 'vitest'
import { firstValueFrom } from 'rxjs'
import {
  authorizationAddress,
  GoogleLoginError,
  GoogleLoginErrorCode,
  GoogleSignIn,
  type GoogleSignInPorts,
} from '@/features/account/google/GoogleSignIn'

/** The listener, the browser and Firebase as the sign-in sees them, recording what it did. */
function fakePorts() {
  const log: string[] = []
  let port = 41000
  const handlers = { url: new Set<(url: string) => void>(), invalid: new Set<() => void>() }
  let browserOpened: (url: string) => void = () => undefined
  const ports: GoogleSignInPorts & { failStart?: string; failFirebase?: string; failOpen?: string } = {
    oauth: {
      start: async (response) => {
        if (ports.failStart) throw ports.failStart
        port++
        log.push(`start ${response} -> ${port}`)
        return { port, state: `state-${port}` }
      },
      cancel: async (p) => void log.push(`cancel ${p}`),
      onUrl: async (handler) => {
        handlers.url.add(handler)
        return () => handlers.url.delete(handler)
      },
      onInvalidUrl: async (handler) => {
        handlers.invalid.add(handler)
        return () => handlers.invalid.delete(handler)
      },
    },
    openBrowser: async (url) => {
      log.push(`open ${url}`)
      if (ports.failOpen) throw new Error(ports.failOpen)
      browserOpened(url)
    },
    idToken: async (config, accessToken) => {
      log.push(`firebase ${JSON.stringify(config)} ${accessToken}`)
      if (ports.failFirebase) throw new Error(ports.failFirebase)
      return `id-token-for-${accessToken}`
    },
    logger: { i: (text) => log.push(`i ${text}`), w: (text) => log.push(`w ${text}`) },
  }
  const signIn = GoogleSignIn.create(ports)
  signIn.initGoogle({
    firebase: { apiKey: 'k' },
    serverClientId: 'client.apps',
    responseHtml: '<p>done</p>',
    authorizationUrl: 'http://127.0.0.1:9/oauth/authorize',
  })
  /** Resolves with the state once the browser was sent to the authorisation page. */
  const browser = () =>
    new Promise<{ port: number; state: string }>((resolve) => {
      browserOpened = (url) => {
        const query = new URL(url).searchParams
        resolve({ port: Number(query.get('redirect_uri')!.split(':').pop()), state: query.get('state')! })
      }
    })
  const redirect = (url: string) => [...handlers.url].forEach((h) => h(url))
  return { ports, signIn, log, handlers, browser, redirect }
}

const failureOf = (promise: Promise<unknown>) =>
  promise.then(
    () => expect.unreachable('the sign-in succeeded'),
    (error: unknown) => error as GoogleLoginError,
  )

describe('Google sign-in', () => {
  it('builds the authorisation request of the implicit flow with the listener port and state', () => {
    expect(authorizationAddress('https://auth.test/o/oauth2/v2/auth', 'id 1.apps', 47123, 'ab/c')).toBe(
      'https://auth.test/o/oauth2/v2/auth?response_type=token&client_id=id%201.apps' +
        '&redirect_uri=http%3A//localhost:47123&scope=email%20profile%20openid&prompt=consent&state=ab%2Fc',
    )
  })

  it('exchanges the access token of the redirect for a Firebase ID token, then closes the listener', async () => {
    const { signIn, log, handlers, browser, redirect } = fakePorts()
    const opened = browser()
    const token = firstValueFrom(signIn.loginByGoogle())
    const { port, state } = await opened
    redirect(`http://localhost:${port}/#state=${state}&access_token=ya29.abc&token_type=Bearer`)
    expect(await token).toBe('id-token-for-ya29.abc')
    expect(log).toEqual([
      `start <p>done</p> -> ${port}`,
      expect.stringMatching(/^open http:\/\/127\.0\.0\.1:9\/oauth\/authorize\?response_type=token&/),
      'firebase {"apiKey":"k"} ya29.abc',
      `cancel ${port}`,
    ])
    expect(handlers.url.size + handlers.invalid.size).toBe(0)
  })

  it('ignores a redirect with another state and takes the one with its own', async () => {
    const { signIn, log, browser, redirect } = fakePorts()
    const opened = browser()
    const token = firstValueFrom(signIn.loginByGoogle())
    const { port, state } = await opened
    redirect(`http://localhost:${port}/#state=forged&access_token=stolen`)
    redirect(`http://localhost:${port}/?state=forged#state=${state}&access_token=mixed`)
    redirect(`http://localhost:${port}/#access_token=no-state`)
    redirect(`http://localhost:${port}/#state=${state}&access_token=mine`)
    expect(await token).toBe('id-token-for-mine')
    expect(log.filter((l) => l.startsWith('w '))).toHaveLength(3)
    expect(log.filter((l) => l.startsWith('firebase'))).toEqual(['firebase {"apiKey":"k"} mine'])
  })

  type How = { redirect?: string; invalid?: boolean; firebase?: string; start?: string; open?: string }
  it.each<[string, How, string]>([
    ['a redirect without access token', { redirect: '#state=STATE&error=access_denied' }, 'Get access token failed'],
    ['an address the listener could not read', { invalid: true }, 'Get access token failed'],
    ['a Firebase failure', { firebase: 'auth/invalid-credential' }, 'auth/invalid-credential'],
    [
      'a listener that cannot start',
      { start: 'failed to open the sign-in listener' },
      'failed to open the sign-in listener',
    ],
    ['a browser that could not open', { open: 'xdg-open could not open it (exit code 3)' }, 'xdg-open could not open it (exit code 3)'],
  ])('fails with FAILED on %s, closing the listener', async (_case, how, message) => {
    const { ports, signIn, log, handlers, browser, redirect } = fakePorts()
    ports.failStart = how.start
    ports.failFirebase = how.firebase
    ports.failOpen = how.open
    const opened = browser()
    const result = failureOf(firstValueFrom(signIn.loginByGoogle()))
    if (!how.start && !how.open) {
      const { port, state } = await opened
      if (how.invalid) [...handlers.invalid].forEach((h) => h())
      else
        redirect(`http://localhost:${port}/${(how.redirect ?? '#state=STATE&access_token=t').replace('STATE', state)}`)
    }
    const error = await result
    expect(error).toBeInstanceOf(GoogleLoginError)
    expect([error.code, error.message]).toEqual([GoogleLoginErrorCode.FAILED, message])
    expect(handlers.url.size + handlers.invalid.size).toBe(0)
    if (!how.start) expect(log.at(-1)).toMatch(/^cancel \d+$/)
  })

  it.each<[string, unknown, string, boolean]>([
    ['a client id and a Firebase API key', { apiKey: 'k' }, 'client.apps', true],
    ['the shipped empty values', { apiKey: '', authDomain: '' }, '', false],
    ['no client id', { apiKey: 'k' }, ' ', false],
    ['no Firebase API key', {}, 'client.apps', false],
    ['no Firebase configuration', undefined, 'client.apps', false],
  ])('is offered only with %s', (_case, firebase, serverClientId, available) => {
    const { signIn } = fakePorts()
    signIn.initGoogle({ firebase, serverClientId, responseHtml: '' })
    expect(signIn.isAvailable()).toBe(available)
  })

  it('runs one sign-in at a time; leaving one closes its listener and lets the next start', async () => {
    const { signIn, log, browser, redirect } = fakePorts()
    const firstOpened = browser()
    const first = signIn.loginByGoogle().subscribe()
    const { port } = await firstOpened
    const secondOpened = browser()
    const second = firstValueFrom(signIn.loginByGoogle())
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(log.filter((l) => l.startsWith('start'))).toHaveLength(1)

    first.unsubscribe()
    expect(log).toContain(`cancel ${port}`)
    expect(log).toContain('i login canceled')
    const next = await secondOpened
    redirect(`http://localhost:${next.port}/#state=${next.state}&access_token=two`)
    expect(await second).toBe('id-token-for-two')
  })
})
