// The platform services the rest of the page reaches through CentralHub.
import type { DirEntry, HttpRequest, HttpResponse, Shell } from '@/shell'
import type { AppDirs, DownloadProgress, HybridManager } from '@/bridge/HybridManager'
import { ClipboardUtil } from '@/core/util/ClipboardUtil'
import { Emitter } from '@/lib/Emitter'
import { PathUtil } from '@/lib/PathUtil'

export { KvService } from './KvService'

export class AppService extends Emitter<{ FocusedChanged: boolean }> {
  private version = ''
  private name = ''
  private bundleId = ''
  private focused = true

  constructor(
    private readonly shell: Shell,
    private readonly hybrid: HybridManager,
  ) {
    super()
  }

  async init(): Promise<void> {
    this.version = await this.shell.app.getVersion()
    this.name = await this.shell.app.getName()
    this.bundleId = await this.hybrid.getAppBundleIdentifier()
    await this.shell.window.onFocus(() => this.setFocused(true))
    await this.shell.window.onBlur(() => this.setFocused(false))
  }

  getVersion = () => this.version
  getName = () => this.name
  getBundleID = () => this.bundleId
  isAppFocused = () => this.focused
  convertFileSrc = (path: string) => this.shell.path.convertFileSrc(path)

  private setFocused(focused: boolean): void {
    if (focused === this.focused) return
    this.focused = focused
    this.emit('FocusedChanged', focused)
  }
}

export class ClashService {
  constructor(private readonly hybrid: HybridManager) {}
  isClashRuleValid = (path: string) => this.hybrid.isClashRuleValid(path)
}

export class ClipboardService extends ClipboardUtil {}

export class ConfigService {
  private config: Record<string, unknown> = {}

  constructor(
    private readonly fs: FsService,
    private readonly path: PathService,
  ) {}

  /** Reads the installation's "config.json" from the assets folder. */
  async init(): Promise<void> {
    this.config = JSON.parse(await this.fs.readTextFile(PathUtil.join(this.path.assetsDir, 'config.json'))) as Record<
      string,
      unknown
    >
  }

  getLocalConfig = () => this.config
  /** The proxy mode value (as the mode is stored and sent), not the member's name. */
  getDefaultProxyMode = () => 'global' as const
}

export class FsService {
  constructor(private readonly shell: Shell) {}

  /** Creates the destination folder when it is missing. */
  async copyFile(src: string, dst: string): Promise<void> {
    const folder = PathUtil.dirname(dst)
    if (folder && !(await this.shell.fs.exists(folder))) await this.shell.fs.createDir(folder, true)
    await this.shell.fs.copyFile(src, dst)
  }

  async copyDir(src: string, dst: string): Promise<void> {
    await this.createDir(dst)
    for (const entry of await this.shell.fs.readDir(src, false)) {
      const target = PathUtil.join(dst, entry.name)
      if (entry.children !== undefined) await this.copyDir(entry.path, target)
      else await this.shell.fs.copyFile(entry.path, target)
    }
  }

  createDir = (path: string, recursive = true) => this.shell.fs.createDir(path, recursive)
  exists = (path: string) => this.shell.fs.exists(path)
  sha256 = (path: string) => this.shell.fs.sha256(path)
  readBinaryFile = (path: string) => this.shell.fs.readBinaryFile(path)
  readDir = (path: string, recursive = false): Promise<DirEntry[]> => this.shell.fs.readDir(path, recursive)
  readTextFile = (path: string) => this.shell.fs.readTextFile(path)
  writeBinaryFile = (path: string, contents: Uint8Array) => this.shell.fs.writeBinaryFile(path, contents)
  writeTextFile = (path: string, contents: string) => this.shell.fs.writeTextFile(path, contents)

  /** Only when it exists. */
  async removeDir(path: string, recursive = true): Promise<void> {
    if (await this.shell.fs.exists(path)) await this.shell.fs.removeDir(path, recursive)
  }

  removeFile = (path: string) => this.shell.fs.removeFile(path)
  renameFile = (oldPath: string, newPath: string) => this.shell.fs.renameFile(oldPath, newPath)
}

export class HttpService {
  constructor(
    private readonly shell: Shell,
    private readonly hybrid: HybridManager,
  ) {}

  request = (request: HttpRequest): Promise<HttpResponse> => this.shell.http.fetch(request)

  download = (url: string, sha256: string | undefined, path: string, progress?: (p: DownloadProgress) => void) =>
    this.hybrid.download(url, sha256, path, progress)

  /** Ends the downloads to this path: the transfer stops and its partial file goes. */
  cancelDownload = (path: string) => this.hybrid.cancelDownload(path)
}

/**
 * The page's stored entries: read from local storage, each write also put in a durable copy,
 * which `restore` puts back at start (local storage may have lost the last seconds of writes).
 */
export class PathService implements AppDirs {
  cacheDir = ''
  tempDir = ''
  dataDir = ''
  assetsDir = ''
  downloadDir = ''
  installDir = ''
  desktopDir = ''

  constructor(
    private readonly shell: Shell,
    private readonly hybrid: HybridManager,
  ) {}

  async init(): Promise<void> {
    const dirs = await this.hybrid.getDirs()
    this.cacheDir = dirs.cacheDir
    this.tempDir = dirs.tempDir
    this.dataDir = dirs.dataDir
    this.assetsDir = dirs.assetsDir
    this.downloadDir = dirs.downloadDir
    this.installDir = dirs.installDir
    this.desktopDir = await this.shell.path.desktopDir()
  }
}

export class ShellService {
  constructor(private readonly shell: Shell) {}
  /** An http or https address, by the system's default handler. */
  open = (url: string) => this.shell.open(url)
}

export class StringService {
  constructor(private readonly hybrid: HybridManager) {}
  string2bytes = (text: string) => this.hybrid.string2bytes(text)
  bytes2String = (bytes: ArrayLike<number>) => this.hybrid.bytes2String(bytes)
  isClashRuleValid = (path: string) => this.hybrid.isClashRuleValid(path)
}
