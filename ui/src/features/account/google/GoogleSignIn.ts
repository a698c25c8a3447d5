import { Observable } from 'rxjs'
import { TaskManager } from '@/core/task/TaskManager'
import type { OAuthModule, UnlistenFn } from '@/shell'
import { instanceSlot } from '@/state/singleton'

export const GoogleLoginErrorCode = { CANCEL: 1, FAILED: 2 } as const
export type GoogleLoginErrorCode = (typeof GoogleLoginErrorCode)[keyof typeof GoogleLoginErrorCode]

/** How a Google sign-in failed. */
export class GoogleLoginError extends Error {
  override readonly name = 'GoogleLoginError'

  constructor(
    readonly code: GoogleLoginErrorCode,
    message: string,
  ) {
    super(message)
  }

  static from(error: unknown): GoogleLoginError {
    if (error instanceof GoogleLoginError) return error
    return new GoogleLoginError(GoogleLoginErrorCode.FAILED, error instanceof Error ? error.message : String(error))
  }
}

/** Google's OAuth 2.0 authorisation page, unless the installation names another. */
export const GOOGLE_AUTHORIZATION_URL = 'https://accounts.google.com/o/oauth2/v2/auth'

export interface GoogleSignInConfig {
  /** Firebase's web configuration, handed to the Firebase step as it is. */
  firebase: unknown
  serverClientId: string
  /** The page the redirect listener answers the browser with. */
  responseHtml: string
  authorizationUrl?: string
}

/** What a sign-in needs from outside: the redirect listener, the browser, Firebase. */
export interface GoogleSignInPorts {
  oauth: Pick<OAuthModule, 'start' | 'cancel' | 'onUrl' | 'onInvalidUrl'>
  openBrowser(url: string): Promise<void>
  /** The Firebase step: a Google access token in, the user's Firebase ID token out. */
  idToken(firebaseConfig: unknown, accessToken: string): Promise<string>
  logger: { i(text: string): void; w(text: string): void }
}

/**
 * The authorisation request of the implicit flow, redirected to the local listener. `state` is
 * the listener's: only a redirect that carries it back is taken.
 */
export function authorizationAddress(base: string, clientId: string, port: number, state: string): string {
  const query = [
    'response_type=token',
    `client_id=${encodeURIComponent(clientId)}`,
    `redirect_uri=http%3A//localhost:${port}`,
    'scope=email%20profile%20openid',
    'prompt=consent',
    `state=${encodeURIComponent(state)}`,
  ]
  return `${base}${base.includes('?') ? '&' : '?'}${query.join('&')}`
}

/** The parameters of a redirect address's fragment (read as a query) and of its query. */
function redirectParameters(url: string): { fragment: URLSearchParams; query: URLSearchParams } {
  const hash = url.indexOf('#')
  const beforeHash = hash < 0 ? url : url.slice(0, hash)
  const question = beforeHash.indexOf('?')
  return {
    fragment: new URLSearchParams(hash < 0 ? '' : url.slice(hash + 1)),
    query: new URLSearchParams(question < 0 ? '' : beforeHash.slice(question + 1)),
  }
}

/** Whether the redirect carries the issued state, and no other. */
export function carriesState(url: string, state: string): boolean {
  const { fragment, query } = redirectParameters(url)
  const states = [...fragment.getAll('state'), ...query.getAll('state')]
  return state !== '' && states.length > 0 && states.every((s) => s === state)
}

export function accessTokenOf(url: string): string | undefined {
  return redirectParameters(url).fragment.get('access_token') || undefined
}

const slot = instanceSlot<GoogleSignIn>('GoogleSignIn')

/**
 * Google sign-in in the system browser: the OAuth implicit flow redirected to a local listener,
 * its access token exchanged for a Firebase ID token. One sign-in at a time.
 */
export class GoogleSignIn {
  private config: GoogleSignInConfig | undefined
  private readonly queue = new TaskManager()

  static readonly getInstance = slot.get
  static readonly create = (ports: GoogleSignInPorts) => slot.set(new GoogleSignIn(ports))

  constructor(private readonly ports: GoogleSignInPorts) {}

  initGoogle(config: GoogleSignInConfig): void {
    this.config = config
  }

  /**
   * Whether this installation can sign in with Google: it names the OAuth client and the Firebase
   * project. Without them (the shipped "config.json" leaves them empty) no sign-in could finish.
   */
  isAvailable(): boolean {
    const firebase = this.config?.firebase as { apiKey?: unknown } | undefined
    const apiKey = typeof firebase === 'object' && firebase !== null ? firebase.apiKey : undefined
    return (this.config?.serverClientId.trim() ?? '') !== '' && typeof apiKey === 'string' && apiKey.trim() !== ''
  }

  /** One Firebase ID token; unsubscribing ends the sign-in (its listener closes). */
  loginByGoogle(): Observable<string> {
    return this.queue.addTaskObservable(() => this.signIn())
  }

  private signIn(): Observable<string> {
    return new Observable<string>((subscriber) => {
      const { oauth, logger } = this.ports
      const config = this.config
      let finished = false
      let port: number | undefined
      let state = ''
      const unlistens: UnlistenFn[] = []

      const cleanUp = () => {
        for (const unlisten of unlistens.splice(0)) unlisten()
        if (port === undefined) return
        oauth.cancel(port).catch(() => undefined)
        port = undefined
      }
      const fail = (error: unknown) => {
        if (finished) return
        finished = true
        cleanUp()
        subscriber.error(GoogleLoginError.from(error))
      }
      const succeed = (idToken: string) => {
        if (finished) return
        finished = true
        cleanUp()
        subscriber.next(idToken)
        subscriber.complete()
      }
      const onRedirect = (url: string) => {
        if (finished || port === undefined) return
        // The listener already refuses a foreign state; a page that checks again loses nothing.
        if (!carriesState(url, state)) return logger.w('A sign-in redirect without the issued state was ignored')
        const accessToken = accessTokenOf(url)
        if (!accessToken) return fail(new GoogleLoginError(GoogleLoginErrorCode.FAILED, 'Get access token failed'))
        this.ports.idToken(config!.firebase, accessToken).then(succeed, fail)
      }

      const run = async () => {
        if (!config) throw new GoogleLoginError(GoogleLoginErrorCode.FAILED, 'Google sign-in is not set up')
        unlistens.push(await oauth.onUrl(onRedirect))
        unlistens.push(
          await oauth.onInvalidUrl(() =>
            fail(new GoogleLoginError(GoogleLoginErrorCode.FAILED, 'Get access token failed')),
          ),
        )
        if (finished) return cleanUp()
        const started = await oauth.start(config.responseHtml)
        port = started.port
        state = started.state
        if (finished) return cleanUp()
        const base = config.authorizationUrl || GOOGLE_AUTHORIZATION_URL
        await this.ports.openBrowser(authorizationAddress(base, config.serverClientId, started.port, started.state))
      }
      run().catch(fail)

      return () => {
        if (finished) return
        finished = true
        cleanUp()
        logger.i(new GoogleLoginError(GoogleLoginErrorCode.CANCEL, 'login canceled').message)
      }
    })
  }
}
