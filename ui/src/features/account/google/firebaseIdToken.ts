// The Firebase step of Google sign-in. The page loads this module (and Firebase with it) only when
// a user signs in with Google.
import { initializeApp, type FirebaseOptions } from 'firebase/app'
import {
  GoogleAuthProvider,
  inMemoryPersistence,
  initializeAuth,
  signInWithCredential,
  signOut,
  type Auth,
} from 'firebase/auth'

let auth: Auth | undefined

/**
 * Signs in to Firebase Authentication with the Google access token and answers the user's ID
 * token, which the service takes. Firebase keeps nothing: the session lives in memory only and
 * is ended at once, and without a pop-up resolver it opens no sign-in frames of its own.
 */
export async function firebaseIdToken(config: unknown, accessToken: string): Promise<string> {
  auth ??= initializeAuth(initializeApp(config as FirebaseOptions), { persistence: inMemoryPersistence })
  const { user } = await signInWithCredential(auth, GoogleAuthProvider.credential(null, accessToken))
  const idToken = await user.getIdToken()
  await signOut(auth)
  return idToken
}
