import { describe, expect, it } from 'vitest'
import { of, Subject, throwError } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import type { DownloadProgress } from '@/bridge/HybridManager'
import { UpgradeRunner, type UpgradeDialogState, type UpgradePorts } from '@/features/startup/UpgradeRunner'
import type { VersionInfo } from '@/records/base'

const info = (fields: Partial<VersionInfo> = {}): VersionInfo => ({
  versionName: '9.1.0',
  must: false,
  downloadUrls: ['https://mirror.test/setup.bin?sha256=ab'],
  content: 'notes',
  ...fields,
})

function runner(version: VersionInfo, overrides: Partial<UpgradePorts> = {}) {
  const events: string[] = []
  const download = new Subject<string>()
  let progress: ((p: DownloadProgress) => void) | undefined
  const ports: UpgradePorts = {
    httpHead: () => of(undefined),
    downloadApp: (url, report) => {
      events.push(`download ${url}`)
      progress = report
      return download
    },
    installApp: (path) => (events.push(`install ${path}`), of(undefined)),
    quit: async () => void events.push('quit'),
    toastError: (error) => events.push(`toastError ${(error as Error).message}`),
    toastInfo: (text) => events.push(`toast ${text}`),
    logError: () => undefined,
    ...overrides,
  }
  const state: UpgradeDialogState = { confirmText: '', confirmEnabled: false, cancelShown: false }
  return {
    run: new UpgradeRunner(version, state, ports),
    state,
    events,
    download,
    report: (p: DownloadProgress) => progress!(p),
  }
}

describe('UpgradeRunner', () => {
  it('shows the progress of the download on the confirm button, then installs and quits', async () => {
    const { run, state, events, download, report } = runner(info())
    expect(state).toEqual({ confirmText: 'Update now', confirmEnabled: true, cancelShown: true })
    run.confirm()
    expect(state).toEqual({ confirmText: '0%', confirmEnabled: false, cancelShown: true })
    run.confirm() // a disabled confirm ignores taps
    report({ loaded: 512, total: 1024 })
    expect(state.confirmText).toBe('50%')
    report({ loaded: 1000, total: null })
    expect(state.confirmText).toBe('50%')
    download.next('/dl/installer/x.bin')
    await Promise.resolve()
    expect(events).toEqual(['download https://mirror.test/setup.bin?sha256=ab', 'install /dl/installer/x.bin', 'quit'])
    expect(state.confirmText).toBe('Install')
    expect(state.cancelShown).toBe(false)
  })

  it.each([
    [
      'a network failure is toasted as it is',
      new ApiError(ApiErrorCode.NET_EXCEPTION, 'Network Error: refused'),
      'toastError Network Error: refused',
    ],
    [
      'any other failure as the upgrade failure text',
      new ApiError(ApiErrorCode.FAILED, 'SHA-256 mismatch'),
      'toast Update failed, please try again.',
    ],
  ])('%s, and the failed step is offered again', (_case, error, toast) => {
    const { run, state, events, download } = runner(info())
    run.confirm()
    download.error(error)
    expect(events.at(-1)).toBe(toast)
    expect(state).toEqual({ confirmText: 'Retry', confirmEnabled: true, cancelShown: true })
    run.confirm()
    expect(events.filter((e) => e.startsWith('download')).length).toBe(2)
  })

  it('closing the dialog stops the download of a single address, which then opens nothing', () => {
    const { run, events, download } = runner(info())
    run.confirm()
    expect(download.observed).toBe(true)
    run.cancel()
    expect(download.observed).toBe(false)
    download.next('/dl/installer/x.bin')
    expect(events).toEqual(['download https://mirror.test/setup.bin?sha256=ab'])
  })

  it('never offers cancel for a forced upgrade, also after a failure', () => {
    const { run, state } = runner(info({ must: true, downloadUrls: [] }), {
      httpHead: () => throwError(() => new Error('x')),
    })
    expect(state.cancelShown).toBe(false)
    run.confirm()
    expect(state).toEqual({ confirmText: 'Retry', confirmEnabled: true, cancelShown: false })
  })
})
