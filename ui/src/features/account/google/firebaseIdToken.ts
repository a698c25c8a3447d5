import type { FirebaseOptions } from 'firebase/app'
import type { Auth } from 'firebase/auth'

let auth: Promise<{ auth: Auth; firebase: typeof import('firebase/auth') }> | undefined

/** Firebase is loaded when a user first signs in with Google, and set up once. */
function firebaseAuth(config: unknown) {
  auth ??= Promise.all([import('firebase/app'), import('firebase/auth')]).then(([app, firebase]) => ({
    // In memory only: the page keeps the service's token, not a Firebase session; and no resolver,
    // so Firebase opens no sign-in frames of its own.
    auth: firebase.initializeAuth(app.initializeApp(config as FirebaseOptions), {
      persistence: firebase.inMemoryPersistence,
    }),
    firebase,
  }))
  // A set-up that failed is tried again by the next sign-in.
  auth.catch(() => (auth = undefined))
  return auth
}

/**
 * The Firebase step of Google sign-in: signs in to Firebase Authentication with the Google access
 * token and answers the user's ID token, which the service takes.
 */
export async function firebaseIdToken(config: unknown, accessToken: string): Promise<string> {
  const { auth, firebase } = await firebaseAuth(config)
  const { user } = await firebase.signInWithCredential(auth, firebase.GoogleAuthProvider.credential(null, accessToken))
  const idToken = await user.getIdToken()
  await firebase.signOut(auth)
  return idToken
}
