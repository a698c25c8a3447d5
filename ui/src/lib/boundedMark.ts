/** How many marks of one name a page keeps: the latest ones, enough for whoever reads them. */
export const MARKS_KEPT = 20

/**
 * performance.mark that keeps only the latest marks of its name: the browser keeps every mark for
 * the life of the page, and a mark made per event (each notice slide) grows a long session.
 */
export function markKeepingLatest(name: string, options: PerformanceMarkOptions = {}): void {
  const marks = performance.getEntriesByName(name, 'mark') as PerformanceMark[]
  if (marks.length >= MARKS_KEPT) {
    const kept = marks.slice(marks.length - MARKS_KEPT + 1)
    performance.clearMarks(name)
    for (const mark of kept) performance.mark(name, { startTime: mark.startTime, detail: mark.detail })
  }
  performance.mark(name, options)
}
