import type { PageModule } from '@/core/module'
import { CentralHub } from '@/core/hub/CentralHub'
import { Terminal } from '@/core/terminal'
import { currentLanguage } from '@/i18n'
import { AppInfoProxy } from '@/state/AppInfoProxy'
import { SelfInfoProxy } from '@/state/SelfInfoProxy'
import { ConfigProxy } from '@/state/ConfigProxy'
import { isGlobalHandledError, ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { ApiManager } from './ApiManager'
import type { ApiRequest, ApiResponse } from './ApiRequest'
import { absoluteUrl } from './ApiRequest'
import { CommonRepository } from './CommonRepository'

const RESPONSE_TYPES = { json: 'json', text: 'text', arraybuffer: 'binary' } as const

/** Sends a finished request through the shell's HTTP module. */
export function shellTransport(request: ApiRequest): Promise<ApiResponse> {
  return CentralHub.httpService.request({
    url: absoluteUrl(request),
    method: request.method,
    headers: request.headers,
    ...(request.data === undefined
      ? {}
      : {
          body:
            typeof request.data === 'string'
              ? { type: 'text', data: request.data }
              : { type: 'bytes', data: request.data },
        }),
    timeout: (request.timeout ?? 10_000) / 1000,
    responseType: RESPONSE_TYPES[request.responseType],
  })
}

/** Wires the service client to the page's services; the bootstrap calls it once, before the first request. */
export function installApiClient(): void {
  ApiManager.setEnvironment(() => ({
    transport: shellTransport,
    logger: CentralHub.loggerService,
    token: () => SelfInfoProxy.getInstance().getToken(),
    headers: {
      terminal: () => Terminal.type,
      versionCode: () => CentralHub.appService.getVersion(),
      channelCode: () => AppInfoProxy.getInstance().getChannelCode(),
      machineCode: () => AppInfoProxy.getInstance().getMachineCode(),
      platform: () => String(CentralHub.configService.getLocalConfig().platform ?? ''),
      lang: () => currentLanguage.value,
      bundleId: () => CentralHub.appService.getBundleID(),
      now: () => Date.now(),
    },
  }))
  CommonRepository.setEnvironment(() => ({
    terminal: () => Terminal.type,
    appVersion: () => CentralHub.appService.getVersion(),
    localConfig: () => CentralHub.configService.getLocalConfig(),
    download: (url, sha256, contentType, force, fileName, progress) =>
      CentralHub.downloadService.download(url, sha256, contentType, force, fileName, progress),
    open: (path) => CentralHub.shellService.open(path),
    toastError: (error) => CentralHub.toastService.toastError(error),
    logger: CentralHub.loggerService,
  }))
  CentralHub.loggerService.setUploadInfoSource(
    (suffix) =>
      new Promise((resolve, reject) =>
        CommonRepository.getInstance().getUploadInfo(suffix).subscribe({ next: resolve, error: reject }),
      ),
    // A save dialog closed without a choice is a cancellation, which is never toasted.
    () => ApiError.canceled(),
  )
}

/** Cancellations and the codes ApiManager handles for everyone are never toasted. */
export function isSilentError(error: unknown): boolean {
  return isGlobalHandledError(error) || (error instanceof ApiError && error.code === ApiErrorCode.CANCELED)
}

/**
 * The service client: the install service's neighbour in step 6 (errors the page handles
 * elsewhere are never toasted); in step 7 the client, the common repository and the channel code.
 */
export const serviceClientModule: PageModule = {
  name: 'service client',
  services: () => CentralHub.toastService.setSilentErrorFilter(isSilentError),
  repositories: async () => {
    installApiClient()
    CommonRepository.getInstance().prepareDiscovery()
    const appInfo = AppInfoProxy.getInstance()
    if (!appInfo.getChannelCode()) {
      const fromClipboard = await CentralHub.clipboardService.readChannelCode().catch(() => undefined)
      const builtIn = CentralHub.configService.getLocalConfig().channelCode
      const code = fromClipboard ? fromClipboard : typeof builtIn === 'string' ? builtIn : undefined
      if (code) appInfo.setChannelCode(code)
    }
  },
  serviceUrl: () => ConfigProxy.getInstance().getData()?.common_problem_url ?? undefined,
}
