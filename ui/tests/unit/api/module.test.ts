import { afterEach, describe, expect, it, vi } from 'vitest'
import { firstValueFrom, throwError } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { ApiManager } from '@/api/ApiManager'
import { CommonRepository } from '@/api/CommonRepository'
import { installApiClient, isSilentError } from '@/api/module'
import { HybridManager } from '@/bridge/HybridManager'
import { SystemDialogService } from '@/core/dialog/SystemDialogService'
import { CentralHub } from '@/core/hub/CentralHub'
import { ConfigService, FsService, PathService } from '@/core/hub/services'
import { LoggerService } from '@/core/log/LoggerService'
import { ToastService } from '@/core/ui/ToastService'
import { createFakeShell } from '@/shell/fake'
import { started } from '../support/hybrid'

afterEach(() => {
  CentralHub.reset()
  HybridManager.reset()
  ApiManager.resetInstance()
  CommonRepository.resetInstance()
})

describe('service client wiring', () => {
  it('turns a log save dialog closed without a choice into a silent cancellation', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const { shell, fake, hybrid } = await started()
    const logger = new LoggerService(hybrid, () => new SystemDialogService(shell.dialog, () => undefined))
    CentralHub.set('loggerService', logger)
    installApiClient()
    // No upload information (the service cannot be reached), and the user closes the save dialog.
    vi.spyOn(CommonRepository, 'getInstance').mockReturnValue({
      getUploadInfo: () => throwError(() => new Error('offline')),
    } as never)
    fake.dialogAnswers.save = null
    const error = await firstValueFrom(logger.uploadLogs()).catch((e: unknown) => e)
    expect(error).toBeInstanceOf(ApiError)
    expect((error as ApiError).code).toBe(ApiErrorCode.CANCELED)

    const shown: string[] = []
    const toasts = new ToastService({ show: ({ message }) => shown.push(message), logError: () => undefined })
    toasts.setSilentErrorFilter(isSilentError)
    toasts.toastError(error)
    expect(shown).toEqual([])
  })
})

describe('config service', () => {
  it('gives the default proxy mode as the stored value', async () => {
    const { shell } = createFakeShell()
    const config = new ConfigService(new FsService(shell), new PathService(shell, {} as HybridManager))
    expect(config.getDefaultProxyMode()).toBe('global')
  })
})
