import { nextTick, reactive } from 'vue'
import type { RouteLocationNormalized } from 'vue-router'
import type { AfterRouteEvent, PageStackList, RouterImpl } from './RouterImpl'

export const MAX_PAGES = 10

export interface PageRecord {
  name: string
  path: string
  fullPath: string
  meta: { keepAlive: boolean; disableSaveScrollPosition: boolean }
  state: Record<string, unknown> | null
  navigationType: 'push' | 'pop' | 'replace'
  direction: 'forward' | 'back' | ''
}

interface ScrollPosition {
  element: Element
  left: number
  top: number
}

function historyPosition(state: unknown): number {
  const position = (state as { position?: unknown } | null)?.position
  return typeof position === 'number' ? position : 0
}

function scrollables(): Element[] {
  const app = document.getElementById('app')
  const found: Element[] = [document.documentElement, document.body]
  if (!app) return found
  found.push(app)
  for (const element of app.querySelectorAll('*')) {
    const style = getComputedStyle(element)
    if ([style.overflow, style.overflowX, style.overflowY].some((o) => o === 'scroll' || o === 'auto')) {
      found.push(element)
    }
  }
  return found
}

/** The pages the user can go back to, newest last, each kept alive while it is listed. */
export class PageStack implements PageStackList {
  readonly pages = reactive<PageRecord[]>([])
  current: PageRecord | undefined
  private readonly scrolls = new Map<string, ScrollPosition[]>()

  constructor(router: RouterImpl) {
    router.on('AfterRoute', (event) => this.onAfterRoute(event))
  }

  get length(): number {
    return this.pages.length
  }

  /** The route names to keep alive. */
  get names(): string[] {
    return this.pages.filter((page) => page.meta.keepAlive).map((page) => page.name)
  }

  indexOfPath(path: string): number {
    return this.pages.findIndex((page) => page.path === path)
  }

  private onAfterRoute({ to, from }: AfterRouteEvent): void {
    if (typeof to.name !== 'string') return
    const top = this.pages[this.pages.length - 1]
    const position = historyPosition(history.state)
    const delta = top ? position - historyPosition(top.state) : 0
    if (delta > 0) {
      if (this.pages.length >= MAX_PAGES) this.pages.shift()
      this.pages.push(this.record(to, 'push', 'forward'))
      if (top && !top.meta.disableSaveScrollPosition) this.saveScroll(from.fullPath)
    } else if (delta < 0) {
      this.pages.splice(Math.max(0, this.pages.length + delta))
      if (this.pages.some((page) => page.fullPath === to.fullPath)) this.restoreScroll(to.fullPath)
      // The target may have been dropped from the stack (a back past the oldest kept page).
      if (this.pages[this.pages.length - 1]?.name !== to.name) this.pages.push(this.record(to, 'pop', 'back'))
    } else {
      const at = this.pages.findIndex((page) => page.name === to.name)
      if (at >= 0) this.pages.splice(at, this.pages.length - at, this.record(to, 'replace', ''))
      else this.pages.splice(Math.max(0, this.pages.length - 1), 1, this.record(to, 'replace', ''))
    }
    this.current = this.pages[this.pages.length - 1]
  }

  private record(
    to: RouteLocationNormalized,
    navigationType: PageRecord['navigationType'],
    direction: PageRecord['direction'],
  ): PageRecord {
    const meta = to.meta as Partial<PageRecord['meta']>
    return {
      name: String(to.name),
      path: to.path,
      fullPath: to.fullPath,
      meta: { keepAlive: meta.keepAlive ?? true, disableSaveScrollPosition: meta.disableSaveScrollPosition ?? false },
      state: (history.state as Record<string, unknown> | null) ?? null,
      navigationType,
      direction,
    }
  }

  private saveScroll(fullPath: string): void {
    this.scrolls.set(
      fullPath,
      scrollables().map((element) => ({ element, left: element.scrollLeft, top: element.scrollTop })),
    )
  }

  private restoreScroll(fullPath: string): void {
    const saved = this.scrolls.get(fullPath)
    this.scrolls.delete(fullPath)
    if (!saved) return
    void nextTick(() =>
      requestAnimationFrame(() => {
        for (const { element, left, top } of saved) {
          if (left !== 0) element.scrollLeft = left
          if (top !== 0) element.scrollTop = top
        }
      }),
    )
  }
}
