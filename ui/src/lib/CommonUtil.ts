import { StringUtil } from './StringUtil'

type ErrorLogger = (text: string, error?: unknown) => void

let logError: ErrorLogger = (text, error) => console.error(text, error)

export const CommonUtil = {
  /** Where debugThrow writes (the logger service once it exists). */
  setErrorLogger(logger: ErrorLogger): void {
    logError = logger
  },
  /** Logs an error that should not happen but must not stop the page. */
  debugThrow(error: unknown): void {
    logError(StringUtil.getErrorString(error), error)
  },
}
