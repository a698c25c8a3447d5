// An in-memory page API: the native shell's commands and events without a native side.
// Vitest wraps it with createShell(); page tests inject it into Chromium as window.__MORVANE__.
import { base64ToBytes, bytesToBase64 } from '../base64'
import { Commands as C, Events as E, HTTP_CANCELLED } from '../commands'
import type { PageApi } from '../pageApi'
import type { DirEntry } from '../types'

export interface InvokeRecord {
  command: string
  args: Record<string, unknown> | undefined
}

/** A native method as the fake's bridge serves it: a value (or nothing) answers, a throw fails. */
export type FakeNativeMethod = (param: unknown, progress: (value: unknown) => void) => unknown

export interface FakeHttpRequest {
  url: string
  method: string
  headers: Record<string, string>
  body?: { type: string; data: string }
  timeout: number
  responseType: string
  /** Present when the page can cancel the request. */
  id?: number
}

export interface FakeHttpReply {
  status?: number
  headers?: Record<string, string>
  data?: unknown
}

export type FakeHttpHandler = (request: FakeHttpRequest) => FakeHttpReply | Promise<FakeHttpReply>

interface AppAnswer {
  callbackId: number
  data?: unknown
  error?: string
}

const text = new TextEncoder()

async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', bytes)
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('')
}
const untext = new TextDecoder()

function normalise(path: string): string {
  const trimmed = path.replace(/\\/g, '/').replace(/\/+/g, '/')
  return trimmed.length > 1 ? trimmed.replace(/\/$/, '') : trimmed
}

function parent(path: string): string {
  const at = path.lastIndexOf('/')
  return at <= 0 ? '/' : path.slice(0, at)
}

function needText(args: Record<string, unknown> | undefined, key: string, command: string): string {
  const value = args?.[key]
  if (typeof value !== 'string') throw `invalid argument ${key} of command ${command}: expected text`
  return value
}

// The native shell's checks on every page path, before any scope question.
function checkedPath(path: string): string {
  if (path === '') throw 'the path is empty'
  if (!path.startsWith('/')) throw `the path is not absolute: ${path}`
  if (path.split('/').includes('..')) throw `the path may not contain "..": ${path}`
  return normalise(path)
}

export class FakePageApi implements PageApi {
  readonly calls: InvokeRecord[] = []
  facts = {
    appName: 'Morvane',
    appVersion: '2.3.3',
    osType: 'Linux',
    locale: 'en-US' as string | null,
    desktopDir: '/home/user/Desktop',
    /** Files below it may be opened (installers); the fake trusts them as verified. */
    downloadDir: '/fake/data/download',
    /** Readable but never written by the page, like the program's own folder. */
    readOnlyDirs: ['/fake/assets'],
  }
  clipboard: string | null = null
  dialogAnswers = { save: null as string | null, confirm: true }
  httpHandler: FakeHttpHandler | undefined
  /** Rows answered by plugin:sql|select, per query; execute answers [1, n]. */
  sqlSelect: (query: string, values: unknown[]) => unknown[] = () => []
  oauthPort = 47123
  oauthState = 'fake-oauth-state'
  /** Calls the page sent over js_interface, in order. */
  readonly nativeCalls: { callbackId: number; name: string; param?: unknown }[] = []

  private readonly files = new Map<string, Uint8Array>()
  private readonly dirs = new Set<string>(['/'])
  private readonly failures = new Map<string, string>()
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>()
  private readonly native = new Map<string, FakeNativeMethod>()
  private readonly pendingApp = new Map<number, (answer: AppAnswer) => void>()
  private readonly httpCancels = new Map<number, () => void>()
  private nextAppId = 1
  private sqlInserts = 0

  // ---- set-up -------------------------------------------------------------------------------

  /** Makes a command reject with the text, until cleared with undefined. */
  fail(command: string, error: string | undefined): this {
    if (error === undefined) this.failures.delete(command)
    else this.failures.set(command, error)
    return this
  }

  addNative(name: string, method: FakeNativeMethod): this {
    this.native.set(name, method)
    return this
  }

  writeFile(path: string, contents: string | Uint8Array): this {
    const at = normalise(path)
    this.mkdirs(parent(at))
    this.files.set(at, typeof contents === 'string' ? text.encode(contents) : contents)
    return this
  }

  readFile(path: string): string | undefined {
    const bytes = this.files.get(normalise(path))
    return bytes && untext.decode(bytes)
  }

  hasDir(path: string): boolean {
    return this.dirs.has(normalise(path))
  }

  // ---- the page API -------------------------------------------------------------------------

  invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args })
    const failure = this.failures.get(command)
    if (failure !== undefined) return Promise.reject(failure)
    try {
      return Promise.resolve(this.run(command, args))
    } catch (error) {
      return Promise.reject(error instanceof Error ? error.message : error)
    }
  }

  listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    let set = this.listeners.get(event)
    if (!set) this.listeners.set(event, (set = new Set()))
    // Each subscription is its own entry, so listening twice with one handler unlistens singly.
    const entry = (payload: unknown) => handler(payload)
    set.add(entry)
    return Promise.resolve(() => void set.delete(entry))
  }

  // ---- driving the page as the native side would --------------------------------------------

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload)
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0
  }

  /** Calls an app:: method of the page and resolves the page's answer {callbackId, data?, error?}. */
  callApp(name: string, param?: unknown): Promise<AppAnswer> {
    const callbackId = this.nextAppId++
    return new Promise((resolve) => {
      this.pendingApp.set(callbackId, resolve)
      this.emit(E.nativeInterface, JSON.stringify({ callbackId, name, param: param ?? null }))
    })
  }

  countCalls(command: string): number {
    return this.calls.filter((call) => call.command === command).length
  }

  // ---- commands -----------------------------------------------------------------------------

  private run(command: string, args: Record<string, unknown> | undefined): unknown {
    const path = () => checkedPath(needText(args, 'path', command))
    // Writes (and removes or renames) never reach the read-only folders.
    const writable = (key = 'path', verb: 'write' | 'change' = 'write') => {
      const at = checkedPath(needText(args, key, command))
      if (this.facts.readOnlyDirs.some((dir) => at === dir || at.startsWith(dir + '/')))
        throw `Not allowed to ${verb} ${at}`
      return at
    }
    switch (command) {
      case C.jsInterface:
        return this.onJsInterface(needText(args, 'wrapper', command))
      case C.nativeCallback:
        return this.onNativeCallback(needText(args, 'wrapper', command))
      case C.appVersion:
        return this.facts.appVersion
      case C.appName:
        return this.facts.appName
      case C.osType:
        return this.facts.osType
      case C.osLocale:
        return this.facts.locale
      case C.desktopDir:
        return this.facts.desktopDir
      case C.readTextFile:
        return untext.decode(this.fileAt(path()))
      case C.readFile:
        return bytesToBase64(this.fileAt(path()))
      case C.writeTextFile:
      case C.writeFile: {
        const at = writable()
        if (!this.dirs.has(parent(at))) throw `No such file or directory: ${parent(at)}`
        const contents = needText(args, 'contents', command)
        this.files.set(at, command === C.writeFile ? base64ToBytes(contents) : text.encode(contents))
        return null
      }
      case C.readDir:
        return this.list(path(), args?.recursive === true)
      case C.createDir: {
        const at = writable()
        if (args?.recursive !== true && !this.dirs.has(parent(at))) throw `No such file or directory: ${parent(at)}`
        this.mkdirs(at)
        return null
      }
      case C.removeDir: {
        const at = writable('path', 'change')
        if (!this.dirs.has(at)) throw `No such file or directory: ${at}`
        const inside = (p: string) => p.startsWith(at + '/')
        const nonEmpty = [...this.files.keys(), ...this.dirs].some(inside)
        if (nonEmpty && args?.recursive !== true) throw `Directory not empty: ${at}`
        for (const file of [...this.files.keys()].filter(inside)) this.files.delete(file)
        for (const dir of [...this.dirs].filter(inside)) this.dirs.delete(dir)
        this.dirs.delete(at)
        return null
      }
      case C.copyFile: {
        const destination = writable('destination')
        const bytes = this.fileAt(checkedPath(needText(args, 'source', command)))
        if (!this.dirs.has(parent(destination))) throw `No such file or directory: ${parent(destination)}`
        this.files.set(destination, bytes.slice())
        return null
      }
      case C.removeFile: {
        const at = writable('path', 'change')
        if (!this.files.delete(at)) throw `No such file or directory: ${at}`
        return null
      }
      case C.renameFile: {
        const from = writable('oldPath', 'change')
        const to = writable('newPath', 'change')
        this.files.set(to, this.fileAt(from))
        this.files.delete(from)
        return null
      }
      case C.sha256:
        return sha256Hex(this.fileAt(path()))
      case C.exists:
        return this.files.has(path()) || this.dirs.has(path())
      case C.httpFetch:
        return this.onFetch(args as unknown as FakeHttpRequest)
      case C.httpCancel:
        this.httpCancels.get(args?.id as number)?.()
        return null
      case C.dialogSave:
        return this.dialogAnswers.save
      case C.dialogMessage:
        return null
      case C.dialogConfirm:
        return this.dialogAnswers.confirm
      case C.open: {
        const url = needText(args, 'path', command)
        const downloaded = normalise(url).startsWith(this.facts.downloadDir + '/') && !url.includes('..')
        if (!/^https?:\/\/[^/?#]/i.test(url) && !downloaded) {
          throw `not allowed to open "${url}": only http and https addresses and files of the download folder may be opened`
        }
        return null
      }
      case C.clipboardRead:
        return this.clipboard
      case C.clipboardWrite:
        this.clipboard = needText(args, 'text', command)
        return null
      case C.windowUnminimize:
      case C.windowShow:
      case C.windowSetFocus:
        return null
      case C.sqlLoad: {
        // As the native plugin: only "sqlite:" + a plain file name of the data folder.
        const db = needText(args, 'db', command)
        const name = db.startsWith('sqlite:') ? db.slice('sqlite:'.length) : ''
        if (name === '' || name === '.' || name === '..' || /[/\\\x00-\x1f]/.test(name)) {
          throw `invalid database "${db}": only a plain file name inside the data folder may be opened`
        }
        return db
      }
      case C.sqlExecute:
        return [1, ++this.sqlInserts]
      case C.sqlSelect:
        return this.sqlSelect(needText(args, 'query', command), (args?.values as unknown[]) ?? [])
      case C.sqlClose:
        return true
      case C.oauthStart:
        return { port: this.oauthPort, state: this.oauthState }
      case C.oauthCancel:
        return null
      default:
        throw `command ${command} not found`
    }
  }

  private fileAt(path: string): Uint8Array {
    const bytes = this.files.get(path)
    if (!bytes) throw `No such file or directory: ${path}`
    return bytes
  }

  private mkdirs(path: string): void {
    for (let at = normalise(path); !this.dirs.has(at); at = parent(at)) this.dirs.add(at)
  }

  private list(path: string, recursive: boolean): DirEntry[] {
    if (!this.dirs.has(path)) throw `No such file or directory: ${path}`
    const prefix = path === '/' ? '/' : path + '/'
    const direct = (p: string) => p.startsWith(prefix) && p !== path && !p.slice(prefix.length).includes('/')
    const folders = [...this.dirs].filter(direct).map((p) => ({
      path: p,
      name: p.slice(prefix.length),
      children: recursive ? this.list(p, true) : [],
    }))
    const files = [...this.files.keys()].filter(direct).map((p) => ({ path: p, name: p.slice(prefix.length) }))
    return [...folders, ...files].sort((a, b) => a.name.localeCompare(b.name))
  }

  private async onFetch(request: FakeHttpRequest): Promise<unknown> {
    if (!/^https?:\/\//i.test(request.url)) throw `Not allowed to request ${request.url}: only http and https addresses`
    if (!this.httpHandler) throw `Network Error: connection refused (${request.url})`
    const { id } = request
    const cancelled = new Promise<never>((_, reject) => {
      if (id !== undefined) this.httpCancels.set(id, () => reject(HTTP_CANCELLED))
    })
    try {
      const reply = await Promise.race([this.httpHandler(request), cancelled])
      return { url: request.url, status: reply.status ?? 200, headers: reply.headers ?? {}, data: reply.data ?? null }
    } finally {
      if (id !== undefined) this.httpCancels.delete(id)
    }
  }

  private onJsInterface(wrapper: string): null {
    // The native dispatcher reads the wrapper synchronously and refuses the command when it is
    // not a call record; the answer itself arrives later as an event.
    const call = JSON.parse(wrapper) as { callbackId?: unknown; name?: unknown; param?: unknown }
    if (typeof call.callbackId !== 'number' || typeof call.name !== 'string') {
      throw 'missing field `callbackId` or `name`'
    }
    const { callbackId, name } = call
    this.nativeCalls.push('param' in call ? { callbackId, name, param: call.param } : { callbackId, name })
    const answer = (payload: object) =>
      setTimeout(() => this.emit(E.jsCallback, JSON.stringify({ callbackId, ...payload })), 0)
    const method = this.native.get(name)
    if (!method) {
      answer({ error: 'Method not found' })
      return null
    }
    const progress = (value: unknown) =>
      this.emit(E.jsProgress, JSON.stringify(value === undefined ? { callbackId } : { callbackId, progress: value }))
    Promise.resolve()
      .then(() => method(call.param, progress))
      .then(
        (data) => answer(data === undefined ? {} : { data }),
        (error: unknown) => answer({ error: error instanceof Error ? error.message : String(error) }),
      )
    return null
  }

  private onNativeCallback(wrapper: string): null {
    const answer = JSON.parse(wrapper) as AppAnswer
    if (typeof answer.callbackId !== 'number') throw 'missing field `callbackId`'
    const pending = this.pendingApp.get(answer.callbackId)
    this.pendingApp.delete(answer.callbackId)
    pending?.(answer)
    return null
  }
}
