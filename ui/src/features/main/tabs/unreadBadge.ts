import type { SelfRepository } from '@/features/account'
import type { TabBadge } from './mainTabs'

/** The unread-message count as the Mine tab's badge, followed from the user's repository. */
export function unreadMessagesBadge(self: Pick<SelfRepository, 'on'>): TabBadge {
  let count = 0
  const listeners = new Set<(count: number) => void>()
  self.on('MessageUnreadNumChanged', (unread) => {
    count = unread
    for (const listener of [...listeners]) listener(count)
  })
  return {
    get: () => count,
    subscribe(listener) {
      listeners.add(listener)
      return () => listeners.delete(listener)
    },
  }
}
