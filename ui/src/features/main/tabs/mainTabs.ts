// The main screen's tab bar is open to the features: each contributes its tab (title, icon,
// page) at its place, and the main screen draws whatever has been contributed.
import type { Component } from 'vue'
import type { I18nKey } from '@/i18n'

/** The places of the bar; the main route's `index` counts in this order. */
export const MainTabIndex = { HOME: 0, VIP: 1, AGENT: 2, MINE: 3 } as const

/** A count shown on a tab's item. */
export interface TabBadge {
  get(): number
  /** Calls the listener on every change; returns the way to stop. */
  subscribe(listener: (count: number) => void): () => void
}

export interface MainTab {
  /** The place in the bar (`MainTabIndex`). */
  index: number
  title: I18nKey
  /** An icon of the component kit. */
  icon: string
  /** The tab's page; a tab without one runs `onTap` and the selection stays where it was. */
  page?: Component
  onTap?(): void
  /** Selected only once the user is signed in; left for Home when the user signs out. */
  needsLogin?: boolean
  /** After the tab was selected, and when the main screen shows or gains the focus with it selected. */
  onShown?(): void
  badge?: TabBadge
  /** Stands in until the feature that owns the place contributes its tab. */
  placeholder?: boolean
}

const contributed = new Map<number, MainTab>()

/** A feature's tab; it takes the place from a placeholder, never the other way round. */
export function contributeMainTab(tab: MainTab): void {
  const present = contributed.get(tab.index)
  if (present && !present.placeholder && tab.placeholder) return
  if (present && !present.placeholder && !tab.placeholder) {
    throw new Error(`The main screen's tab ${tab.index} is contributed twice (${present.title}, ${tab.title})`)
  }
  contributed.set(tab.index, tab)
}

/** The tabs in the order of the bar. */
export function mainTabs(): MainTab[] {
  return [...contributed.values()].sort((a, b) => a.index - b.index)
}

/** Forgets every tab (tests). */
export function resetMainTabs(): void {
  contributed.clear()
}

/** A badge's text: nothing at 0, the number up to 99, "99+" above. */
export function badgeText(count: number): string | undefined {
  if (count <= 0) return undefined
  return count > 99 ? '99+' : String(count)
}
