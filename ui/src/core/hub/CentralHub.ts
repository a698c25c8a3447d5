import type { Observable } from 'rxjs'
import type { DownloadProgress } from '@/bridge/HybridManager'
import type { RouterImpl } from '@/core/router/RouterImpl'
import type { LoggerService } from '@/core/log/LoggerService'
import type { LoadingService } from '@/core/ui/LoadingService'
import type { ToastService } from '@/core/ui/ToastService'
import type { SystemDialogService } from '@/core/dialog/SystemDialogService'
import type {
  AppService,
  ClashService,
  ClipboardService,
  ConfigService,
  FsService,
  HttpService,
  KvService,
  PathService,
  ShellService,
  StringService,
} from './services'

/** First-install flag and install step (local state). */
export interface InstallService {
  isFirstInstall(): boolean
  install(): Promise<void>
}

/** The download cache (local state): what the rest of the page asks of it. */
export interface DownloadService {
  /**
   * The address's file in the download folder, downloaded once (checked against `sha256` when
   * given) and reused; one value, the local full path, then complete.
   */
  download(
    url: string,
    sha256: string | undefined,
    contentType: number,
    force: boolean,
    fileName?: string,
    progress?: (p: DownloadProgress) => void,
  ): Observable<string>
  /** Fails a running download of the address for all its callers, then removes the cached file. */
  removeDownloadByUrl(url: string): Observable<void>
}

export interface HubMembers {
  appService: AppService
  clashService: ClashService
  clipboardService: ClipboardService
  configService: ConfigService
  downloadService: DownloadService
  fsService: FsService
  httpService: HttpService
  installService: InstallService
  kvService: KvService
  loadingService: LoadingService
  loggerService: LoggerService
  pathService: PathService
  routerService: RouterImpl
  shellService: ShellService
  stringService: StringService
  systemDialogService: SystemDialogService
  toastService: ToastService
}

/**
 * The registry of the page's platform services. Each member is set once by the bootstrap; reading
 * one before it is set is a programming error and says which.
 */
class Hub {
  private readonly members = new Map<keyof HubMembers, unknown>()

  init(): void {}

  set<K extends keyof HubMembers>(name: K, service: HubMembers[K]): void {
    this.members.set(name, service)
  }

  has(name: keyof HubMembers): boolean {
    return this.members.has(name)
  }

  get<K extends keyof HubMembers>(name: K): HubMembers[K] {
    if (!this.members.has(name)) throw new Error(`CentralHub.${name} is not set`)
    return this.members.get(name) as HubMembers[K]
  }

  /** Forgets every member (tests). */
  reset(): void {
    this.members.clear()
  }
}

type HubAccess = { readonly [K in keyof HubMembers]: HubMembers[K] }

const memberNames: ReadonlySet<string> = new Set<keyof HubMembers>([
  'appService',
  'clashService',
  'clipboardService',
  'configService',
  'downloadService',
  'fsService',
  'httpService',
  'installService',
  'kvService',
  'loadingService',
  'loggerService',
  'pathService',
  'routerService',
  'shellService',
  'stringService',
  'systemDialogService',
  'toastService',
])

const hub = new Hub()

export const CentralHub: Hub & HubAccess = new Proxy(hub, {
  get(target, property, receiver) {
    if (typeof property === 'string' && memberNames.has(property)) {
      return target.get(property as keyof HubMembers)
    }
    return Reflect.get(target, property, receiver) as unknown
  },
}) as Hub & HubAccess
