// What the connection managers take from objects outside their folder. Each manager is given
// these in its constructor, so the unit tests hand in small fakes and the module hands in the
// page's real singletons.
import type { HybridManager } from '@/bridge/HybridManager'
import type { Emitter } from '@/lib/Emitter'

/** Something that announces events; an Emitter is one. */
export type EventSource<Events extends Record<string, unknown>> = Pick<Emitter<Events>, 'on'>

/** The native methods of the connection, as HybridManager offers them. */
export type ConnectionNative = Pick<
  HybridManager,
  | 'updateConfig'
  | 'isClashConfigValid'
  | 'startClash'
  | 'stopClash'
  | 'grantTunPermission'
  | 'restartCoreIfRunning'
  | 'getRunningConfig'
  | 'changeClashProxy'
  | 'delayTest'
  | 'on'
>

/** The sign-in owner: whether someone is signed in, and the moments that changes. */
export interface SignIn extends EventSource<{ Login: { code: number }; Logout: { code: number } }> {
  isLogined(): boolean
}

/** The window's focus, as the app service reports it. */
export interface WindowFocus extends EventSource<{ FocusedChanged: boolean }> {
  isAppFocused(): boolean
}

/** Page services the managers show things with. */
export interface Feedback {
  toastInfo(text: string): void
  toastError(error: unknown): void
}

export interface Logger {
  i(text: string): void
  w(text: string, error?: unknown): void
  e(text: string, error?: unknown): void
}
