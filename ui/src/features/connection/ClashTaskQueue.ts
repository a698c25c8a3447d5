import { instanceSlot } from '@/state/singleton'
import { SerialQueue } from './SerialQueue'

const slot = instanceSlot<ClashTaskQueue>('ClashTaskQueue')

/**
 * The one queue for configuration updates and server selections, so that a selection never
 * runs while the core reloads its configuration.
 *
 * Ordering rule: tasks run one at a time in the order they were queued, and many may wait behind
 * a reload. A task therefore takes from its caller only what the caller decided (the route set,
 * the server the user chose) and reads the page's state it acts on when it starts, never when it
 * is queued: the applied values (ClashConfigManager), the stored choice (ClashServerManager). A
 * re-selection queued before a user's choice selects the previous choice and the choice then
 * follows it; one queued after reads the choice. Either way the user's choice is what the core
 * and the storage end with.
 */
export class ClashTaskQueue extends SerialQueue {
  static readonly getInstance = slot.get
  static readonly create = () => slot.set(new ClashTaskQueue())
  static readonly reset = slot.reset
}
