import { Observable } from 'rxjs'
import type { HybridManager, DownloadProgress } from '@/bridge/HybridManager'
import { StringUtil } from '@/lib/StringUtil'
import { maskSecrets, maskValue } from '@/lib/MaskUtil'
import type { SystemDialogService } from '@/core/dialog/SystemDialogService'

export const LogUploadType = { LOCAL: 0, REMOTE: 1 } as const
export type LogUploadType = (typeof LogUploadType)[keyof typeof LogUploadType]

export interface LogUploadResult {
  type: LogUploadType
  path: string
}

/** Where the service says the archive goes ({url, token, key}). */
export interface UploadInfo {
  url: string
  token: string
  key: string
}

export type UploadInfoSource = (suffix: string) => Promise<UploadInfo>

/** The error a cancelled pick of the save location fails with. */
export type CanceledErrorFactory = () => unknown

function errorLines(error: unknown): string[] {
  if (error === undefined) return []
  const lines: string[] = []
  if (error instanceof Error) {
    lines.push(error.name, error.message)
    if (error.stack) lines.push(error.stack)
    const data = (error as { data?: unknown }).data
    if (error.name === 'ApiError' && data !== undefined) lines.push(JSON.stringify(maskValue(data)))
  } else {
    lines.push(StringUtil.getErrorString(error))
  }
  return lines
}

export class LoggerService {
  private uploadInfo: UploadInfoSource | undefined
  private canceled: CanceledErrorFactory = () => new Error('canceled')

  constructor(
    private readonly hybrid: HybridManager,
    private readonly dialogs: () => SystemDialogService,
  ) {}

  /** The service's upload information (set once the service client exists). */
  setUploadInfoSource(source: UploadInfoSource, canceled?: CanceledErrorFactory): void {
    this.uploadInfo = source
    if (canceled) this.canceled = canceled
  }

  // Every line is masked on its way out: a token or password inside a text, an error message or
  // an error's data never reaches the console or the native log.
  i(text: string): void {
    const line = maskSecrets(text)
    console.info(line)
    this.hybrid.logi(line).catch(() => undefined)
  }

  w(text: string, error?: unknown): void {
    const lines = [text, ...errorLines(error)].map(maskSecrets)
    console.warn(lines.join('\n'))
    for (const line of lines) this.hybrid.logw(line).catch(() => undefined)
  }

  e(text: string, error?: unknown): void {
    const lines = [text, ...errorLines(error)].map(maskSecrets)
    console.error(lines.join('\n'))
    for (const line of lines) this.hybrid.loge(line).catch(() => undefined)
  }

  uploadLogs(progress?: (p: DownloadProgress) => void): Observable<LogUploadResult> {
    return new Observable<LogUploadResult>((subscriber) => {
      let active = true
      const run = async (): Promise<LogUploadResult> => {
        let info: UploadInfo | undefined
        try {
          if (!this.uploadInfo) throw new Error('No upload information')
          info = await this.uploadInfo('.log.zip')
        } catch (error) {
          this.w('Get upload info failed, saving the logs locally', error)
        }
        if (!info) {
          const path = await this.dialogs().save({ title: '请选择日志文件保存位置', defaultPath: 'log.zip' })
          if (!path) throw this.canceled()
          await this.hybrid.zipLogs(path)
          return { type: LogUploadType.LOCAL, path }
        }
        const answer = await this.hybrid.uploadLogs(info.url, info.token, info.key, progress)
        return { type: LogUploadType.REMOTE, path: answer }
      }
      run().then(
        (result) => {
          if (!active) return
          subscriber.next(result)
          subscriber.complete()
        },
        (error: unknown) => active && subscriber.error(error),
      )
      return () => {
        active = false
      }
    })
  }
}
