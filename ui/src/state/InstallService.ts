import { PathUtil } from '@/lib/PathUtil'
import { AppSettingInfoProxy } from './AppSettingInfoProxy'
import { stateEnv } from './environment'
import { StorageKeys } from './keys'

/** The file operations and folders the install step needs. */
export interface InstallFiles {
  exists(path: string): Promise<boolean>
  readDir(path: string): Promise<Array<{ name: string }>>
  removeDir(path: string): Promise<void>
  copyDir(source: string, destination: string): Promise<void>
  assetsDir(): string
  installDir(): string
}

/**
 * After an upgrade the installation's "install" folder is copied into place
 * once, and TUN starts over.
 */
export class InstallService {
  private readonly firstInstall: boolean

  constructor(
    private readonly files: InstallFiles,
    private readonly appVersion: () => string,
  ) {
    this.firstInstall = this.getLastInstallVersion() === undefined
  }

  /** No installed version was stored when the page started. */
  isFirstInstall(): boolean {
    return this.firstInstall
  }

  getLastInstallVersion(): string | undefined {
    return stateEnv().kv.getItem(StorageKeys.installedVersion)
  }

  async install(): Promise<void> {
    const version = this.appVersion()
    if (this.getLastInstallVersion() === version) return
    AppSettingInfoProxy.getInstance().resetTun()
    const target = this.files.installDir()
    await this.files.removeDir(target)
    const source = PathUtil.join(this.files.assetsDir(), 'install')
    if ((await this.files.exists(source)) && (await this.files.readDir(source)).some((e) => e.name !== '')) {
      await this.files.copyDir(source, target)
    }
    stateEnv().kv.setItem(StorageKeys.installedVersion, version)
  }
}
