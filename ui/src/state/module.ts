import type { PageModule } from '@/core/module'
import { CentralHub } from '@/core/hub/CentralHub'
import { CommonUtil } from '@/lib/CommonUtil'
import type { Shell } from '@/shell'
import { DatabaseHelper } from './database/DownloadDatabase'
import { DownloadManager } from './DownloadManager'
import { InstallService } from './InstallService'

export const DOWNLOAD_DB = 'sqlite:download.db'

/**
 * The download manager over the shell's SQL plugin; opens "download.db" (a failure is logged).
 * `serverTime` dates its entries: the service's clock, which the service client keeps.
 */
export function createDownloadManager(sql: Shell['sql'], serverTime: () => number): DownloadManager {
  const database = new DatabaseHelper(sql)
  const fs = CentralHub.fsService
  const manager = new DownloadManager({
    database,
    downloadDir: CentralHub.pathService.downloadDir,
    exists: (path) => fs.exists(path),
    removeFile: (path) => fs.removeFile(path),
    sha256: (path) => fs.sha256(path),
    download: (url, sha256, path, progress) => CentralHub.httpService.download(url, sha256, path, progress),
    cancel: (path) => CentralHub.httpService.cancelDownload(path),
    now: serverTime,
    logger: CentralHub.loggerService,
  })
  database.open(DOWNLOAD_DB).catch((error: unknown) => CommonUtil.debugThrow(error))
  return manager
}

export function createInstallService(): InstallService {
  const fs = CentralHub.fsService
  const paths = CentralHub.pathService
  return new InstallService(
    {
      exists: (path) => fs.exists(path),
      readDir: (path) => fs.readDir(path),
      removeDir: (path) => fs.removeDir(path),
      copyDir: (source, destination) => fs.copyDir(source, destination),
      assetsDir: () => paths.assetsDir,
      installDir: () => paths.installDir,
    },
    () => CentralHub.appService.getVersion(),
  )
}

/**
 * Local state: the install service in step 6; in step 7, before any repository, the download
 * manager with its database.
 */
export function localStateModule(serverTime: () => number): PageModule {
  return {
    name: 'local state',
    services: () => CentralHub.set('installService', createInstallService()),
    repositories: ({ shell }) => CentralHub.set('downloadService', createDownloadManager(shell.sql, serverTime)),
  }
}
