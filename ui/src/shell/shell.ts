import { base64ToBytes, bytesToBase64 } from './base64'
import { ASSET_ORIGIN, Commands as C, Events as E, HTTP_CANCELLED } from './commands'
import type { PageApi } from './pageApi'
import type { StartValues } from './startValues'
import type { DirEntry, HttpResponse, OAuthStarted, OsType, Shell, SqlValue } from './types'

// Ids by which a request can be cancelled; unique for this page's life.
let nextRequestId = 1

/**
 * The typed shell module over one page API (the native one, or the in-memory fake). What the load's
 * start values hold is answered from them without a round trip; a file's text there answers only
 * the first read of that file (the start's), later reads see the file as it is then.
 */
export function createShell(api: PageApi, start: StartValues = {}): Shell {
  const invoke = <T>(command: string, args?: Record<string, unknown>) => api.invoke(command, args) as Promise<T>
  const done = async (command: string, args?: Record<string, unknown>) => {
    await api.invoke(command, args)
  }
  const startFiles = new Map(Object.entries(start.files ?? {}))
  const readTextFile = (path: string): Promise<string> => {
    const text = startFiles.get(path)
    if (text === undefined) return invoke<string>(C.readTextFile, { path })
    startFiles.delete(path)
    return Promise.resolve(text)
  }

  return {
    start,
    invoke,
    listen: (event, handler) => api.listen(event, handler as (payload: unknown) => void),
    app: {
      getVersion: () => (start.app ? Promise.resolve(start.app.version) : invoke<string>(C.appVersion)),
      getName: () => (start.app ? Promise.resolve(start.app.name) : invoke<string>(C.appName)),
    },
    os: {
      type: () => (start.os ? Promise.resolve(start.os.type) : invoke<OsType>(C.osType)),
      locale: () => (start.os ? Promise.resolve(start.os.locale ?? null) : invoke<string | null>(C.osLocale)),
    },
    path: {
      desktopDir: () => (start.desktopDir !== undefined ? Promise.resolve(start.desktopDir) : invoke<string>(C.desktopDir)),
      convertFileSrc: (path) => ASSET_ORIGIN + encodeURIComponent(path),
    },
    fs: {
      readTextFile,
      readBinaryFile: async (path) => base64ToBytes(await invoke<string>(C.readFile, { path })),
      writeTextFile: (path, contents) => done(C.writeTextFile, { path, contents }),
      writeBinaryFile: (path, contents) => done(C.writeFile, { path, contents: bytesToBase64(contents) }),
      readDir: (path, recursive = false) => invoke<DirEntry[]>(C.readDir, { path, recursive }),
      createDir: (path, recursive = true) => done(C.createDir, { path, recursive }),
      removeDir: (path, recursive = true) => done(C.removeDir, { path, recursive }),
      copyFile: (source, destination) => done(C.copyFile, { source, destination }),
      removeFile: (path) => done(C.removeFile, { path }),
      renameFile: (oldPath, newPath) => done(C.renameFile, { oldPath, newPath }),
      exists: (path) => invoke<boolean>(C.exists, { path }),
      sha256: (path) => invoke<string>(C.sha256, { path }),
    },
    http: {
      fetch: async (request) => {
        const { signal } = request
        if (signal?.aborted) throw HTTP_CANCELLED
        const body =
          request.body?.type === 'bytes' ? { type: 'bytes', data: bytesToBase64(request.body.data) } : request.body
        const id = signal ? nextRequestId++ : undefined
        const cancel = () => void api.invoke(C.httpCancel, { id }).catch(() => undefined)
        signal?.addEventListener('abort', cancel, { once: true })
        try {
          const raw = await invoke<Omit<HttpResponse, 'ok'>>(C.httpFetch, {
            url: request.url,
            method: request.method,
            headers: request.headers ?? {},
            ...(body ? { body } : {}),
            timeout: request.timeout,
            responseType: request.responseType,
            ...(id !== undefined ? { id } : {}),
          })
          const data =
            request.responseType === 'binary' && typeof raw.data === 'string' ? base64ToBytes(raw.data) : raw.data
          return { ...raw, data, ok: raw.status >= 200 && raw.status <= 299 }
        } finally {
          signal?.removeEventListener('abort', cancel)
        }
      },
    },
    dialog: {
      save: (options) => invoke<string | null>(C.dialogSave, { ...options }),
      message: (options) => done(C.dialogMessage, { kind: 'info', ...options }),
      confirm: (options) => invoke<boolean>(C.dialogConfirm, { ...options }),
    },
    open: (url) => done(C.open, { path: url }),
    clipboard: {
      readText: () => invoke<string | null>(C.clipboardRead),
      writeText: (text) => done(C.clipboardWrite, { text }),
    },
    window: {
      unminimize: () => done(C.windowUnminimize),
      show: () => done(C.windowShow),
      setFocus: () => done(C.windowSetFocus),
      onFocus: (handler) => api.listen(E.windowFocus, () => handler()),
      onBlur: (handler) => api.listen(E.windowBlur, () => handler()),
    },
    sql: {
      load: (db) => invoke<string>(C.sqlLoad, { db }),
      execute: (db, query, values: SqlValue[] = []) => invoke<[number, number]>(C.sqlExecute, { db, query, values }),
      select: <Row>(db: string, query: string, values: SqlValue[] = []) =>
        invoke<Row[]>(C.sqlSelect, { db, query, values }),
      close: (db) => invoke<boolean>(C.sqlClose, { db }),
    },
    oauth: {
      start: (response) => invoke<OAuthStarted>(C.oauthStart, { config: { response } }),
      cancel: (port) => done(C.oauthCancel, { port }),
      onUrl: (handler) => api.listen(E.oauthUrl, (payload) => handler(String(payload))),
      onInvalidUrl: (handler) => api.listen(E.oauthInvalidUrl, () => handler()),
    },
  }
}
