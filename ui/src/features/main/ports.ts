// What the main screen's managers take from objects outside their folder. The module hands in the
// page's real singletons; the unit tests hand in small fakes.
import type { Emitter } from '@/lib/Emitter'

/** Something that announces events; an Emitter is one. */
export type EventSource<Events extends Record<string, unknown>> = Pick<Emitter<Events>, 'on' | 'off'>

/** The window's focus, as the app service reports it. */
export interface WindowFocus extends EventSource<{ FocusedChanged: boolean }> {
  isAppFocused(): boolean
}

export interface Logger {
  i(text: string): void
  w(text: string, error?: unknown): void
  e(text: string, error?: unknown): void
}
