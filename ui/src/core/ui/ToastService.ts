import { showToast } from 'vant'
import { StringUtil } from '@/lib/StringUtil'

/** Errors the page already handles elsewhere (cancellations, globally handled codes). */
export type SilentErrorFilter = (error: unknown) => boolean

export interface ToastDeps {
  show?: (options: { message: string; zIndex: number }) => void
  logError?: (text: string, error: unknown) => void
}

const FIRST_Z_INDEX = 20000

export class ToastService {
  private zIndex = FIRST_Z_INDEX
  private silent: SilentErrorFilter = () => false
  private readonly show: (options: { message: string; zIndex: number }) => void
  private readonly logError: (text: string, error: unknown) => void

  constructor(deps: ToastDeps = {}) {
    this.show = deps.show ?? ((options) => void showToast({ ...options, wordBreak: 'break-word' }))
    this.logError = deps.logError ?? ((text, error) => console.error(text, error))
  }

  setSilentErrorFilter(filter: SilentErrorFilter): void {
    this.silent = filter
  }

  toastInfo(text: string): void {
    this.show({ message: text, zIndex: this.zIndex++ })
  }

  toastError(error: unknown): void {
    if (this.silent(error)) return
    const text = StringUtil.getErrorString(error)
    this.logError(text, error)
    this.show({ message: text, zIndex: this.zIndex++ })
  }
}
