import { afterEach, describe, expect, it, vi } from 'vitest'
import { firstValueFrom } from 'rxjs'
import { HybridManager } from '@/bridge/HybridManager'
import { LoggerService, LogUploadType } from '@/core/log/LoggerService'
import { SystemDialogService } from '@/core/dialog/SystemDialogService'
import { started } from '../../support/hybrid'

describe('LoggerService', () => {
  afterEach(() => HybridManager.reset())

  it('writes each line of an error to the native log at the same level', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const { shell, fake, hybrid } = await started()
    const logger = new LoggerService(hybrid, () => new SystemDialogService(shell.dialog, () => undefined))
    const error = Object.assign(new Error('bad reply'), { name: 'ApiError', data: { ret: 0 } })
    logger.e('Http error.url: /x', error)
    await new Promise((resolve) => setTimeout(resolve, 0))
    const lines = fake.nativeCalls.filter((c) => c.name === 'native::utils::log::error').map((c) => c.param)
    expect(lines.slice(0, 3)).toEqual(['Http error.url: /x', 'ApiError', 'bad reply'])
    expect(lines.at(-1)).toBe('{"ret":0}')
  })

  it('uploads the logs when the service gives upload information, else saves them where the user picks', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const { shell, fake, hybrid } = await started()
    fake
      .addNative('native::core::log::uploadLogs', () => 'hash-1')
      .addNative('native::core::log::zipLogs', () => undefined)
    const logger = new LoggerService(hybrid, () => new SystemDialogService(shell.dialog, () => undefined))
    const canceled = new Error('canceled by user')

    logger.setUploadInfoSource(
      () => Promise.resolve({ url: 'https://up', token: 't', key: 'k' }),
      () => canceled,
    )
    expect(await firstValueFrom(logger.uploadLogs())).toEqual({ type: LogUploadType.REMOTE, path: 'hash-1' })

    logger.setUploadInfoSource(() => Promise.reject(new Error('no network')))
    fake.dialogAnswers.save = '/home/user/log.zip'
    expect(await firstValueFrom(logger.uploadLogs())).toEqual({ type: LogUploadType.LOCAL, path: '/home/user/log.zip' })
    expect(fake.nativeCalls.find((c) => c.name === 'native::core::log::zipLogs')?.param).toBe('/home/user/log.zip')

    fake.dialogAnswers.save = null
    await expect(firstValueFrom(logger.uploadLogs())).rejects.toBe(canceled)
  })
})

describe('LoggerService masking', () => {
  afterEach(() => HybridManager.reset())

  it('masks secrets in every line it writes: the text, the error message and an error data', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    vi.spyOn(console, 'info').mockImplementation(() => undefined)
    const { shell, fake, hybrid } = await started()
    const logger = new LoggerService(hybrid, () => new SystemDialogService(shell.dialog, () => undefined))
    const error = Object.assign(new Error('reply {"token":"tok-in-message"}'), {
      name: 'ApiError',
      data: { ret: 0, data: { token: 'tok-in-data', user: { password: 'pw' } } },
    })
    logger.e('Request error. Request: password=hunter2&account=a', error)
    logger.i('stored {"uuid":"u-1"}')
    await new Promise((resolve) => setTimeout(resolve, 0))
    const written = fake.nativeCalls
      .filter((c) => c.name.startsWith('native::utils::log::'))
      .map((c) => String(c.param))
      .join('\n')
    for (const secret of ['tok-in-message', 'tok-in-data', 'hunter2', '"pw"', 'u-1']) {
      expect(written).not.toContain(secret)
    }
    expect(written).toContain('account=a')
  })
})
