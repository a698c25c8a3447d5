// The stages of the page's start, as marks in its performance timeline ("start:" + the stage), each
// at its first pass in this load. The start-up bench reads them beside the native side's marks.
export type StartStage =
  | 'bootstrap'
  | 'mounted'
  | 'splash'
  | 'config-request'
  | 'config-answer'
  | 'token-request'
  | 'token-answer'
  | 'main'

export function markStart(stage: StartStage): void {
  const name = `start:${stage}`
  if (typeof performance === 'undefined' || performance.getEntriesByName(name, 'mark').length > 0) return
  performance.mark(name)
}
