// The typed surface of the page API. Everything else in the page reaches the native side
// through this interface only, so a test can hand in the in-memory fake instead.
import type { StartValues } from './startValues'

export type UnlistenFn = () => void
export type EventHandler<T = unknown> = (payload: T) => void

export type OsType = 'Linux' | 'Darwin' | 'Windows_NT' | (string & {})

export interface DirEntry {
  path: string
  name: string
  /** Present for folders (empty unless the listing was recursive), absent for files. */
  children?: DirEntry[]
}

export interface FsModule {
  readTextFile(path: string): Promise<string>
  readBinaryFile(path: string): Promise<Uint8Array>
  writeTextFile(path: string, contents: string): Promise<void>
  writeBinaryFile(path: string, contents: Uint8Array): Promise<void>
  readDir(path: string, recursive?: boolean): Promise<DirEntry[]>
  createDir(path: string, recursive?: boolean): Promise<void>
  removeDir(path: string, recursive?: boolean): Promise<void>
  copyFile(source: string, destination: string): Promise<void>
  removeFile(path: string): Promise<void>
  renameFile(oldPath: string, newPath: string): Promise<void>
  exists(path: string): Promise<boolean>
  /** The file's SHA-256 in lower-case hexadecimal, computed natively without sending the file across. */
  sha256(path: string): Promise<string>
}

export type HttpMethod = 'GET' | 'POST' | 'HEAD'
export type HttpResponseType = 'json' | 'text' | 'binary'
export type HttpBody = { type: 'text'; data: string } | { type: 'bytes'; data: Uint8Array }

export interface HttpRequest {
  url: string
  method: HttpMethod
  headers?: Record<string, string>
  body?: HttpBody
  /** Seconds. */
  timeout: number
  responseType: HttpResponseType
  /** Aborting it ends the request natively; the fetch then rejects with HTTP_CANCELLED. */
  signal?: AbortSignal
}

export interface HttpResponse<T = unknown> {
  url: string
  status: number
  ok: boolean
  headers: Record<string, string>
  data: T
}

export interface HttpModule {
  /**
   * Any status resolves; transport failures reject with a text beginning "Network Error: ", a
   * cancelled request with HTTP_CANCELLED.
   */
  fetch(request: HttpRequest): Promise<HttpResponse>
}

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface DialogModule {
  save(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] }): Promise<string | null>
  message(options: {
    title: string
    message: string
    kind?: 'info' | 'warning' | 'error'
    okLabel?: string
  }): Promise<void>
  confirm(options: { title: string; message: string; okLabel: string; cancelLabel: string }): Promise<boolean>
}

export interface ClipboardModule {
  readText(): Promise<string | null>
  writeText(text: string): Promise<void>
}

export interface WindowModule {
  unminimize(): Promise<void>
  show(): Promise<void>
  setFocus(): Promise<void>
  onFocus(handler: () => void): Promise<UnlistenFn>
  onBlur(handler: () => void): Promise<UnlistenFn>
}

export interface AppModule {
  getVersion(): Promise<string>
  getName(): Promise<string>
}

export interface OsModule {
  type(): Promise<OsType>
  locale(): Promise<string | null>
}

export interface PathModule {
  desktopDir(): Promise<string>
  /** A local file's address for the page (asset protocol). */
  convertFileSrc(path: string): string
}

export type SqlValue = string | number | boolean | null

export interface SqlModule {
  load(db: string): Promise<string>
  /** Resolves [rowsAffected, lastInsertId]. */
  execute(db: string, query: string, values?: SqlValue[]): Promise<[number, number]>
  select<Row = Record<string, unknown>>(db: string, query: string, values?: SqlValue[]): Promise<Row[]>
  close(db: string): Promise<boolean>
}

export interface OAuthStarted {
  /** The listener's port on 127.0.0.1 (the redirect address is http://localhost:<port>/). */
  port: number
  /** Must travel in the authorisation request's `state`: redirects without it are refused. */
  state: string
}

export interface OAuthModule {
  /** Opens the local redirect listener, which answers an accepted redirect with `response`. */
  start(response: string): Promise<OAuthStarted>
  cancel(port: number): Promise<void>
  /** The redirect address, once the browser reaches the listener with the issued state. */
  onUrl(handler: EventHandler<string>): Promise<UnlistenFn>
  /** A redirect with the issued state that is no usable address of the listener. */
  onInvalidUrl(handler: () => void): Promise<UnlistenFn>
}

export interface Shell {
  /** The values this load of the page came with (startValues.ts); the modules below answer from them. */
  readonly start: StartValues
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn>
  app: AppModule
  os: OsModule
  path: PathModule
  fs: FsModule
  http: HttpModule
  dialog: DialogModule
  /**
   * Opens an http or https address (or a verified file of the download folder) with the system's
   * default handler; the shell refuses anything else.
   */
  open(url: string): Promise<void>
  clipboard: ClipboardModule
  window: WindowModule
  sql: SqlModule
  oauth: OAuthModule
}
