import { SerialQueue } from './SerialQueue'
import { instanceSlot } from './singleton'

const slot = instanceSlot<ClashTaskQueue>('ClashTaskQueue')

/**
 * The one queue for configuration updates and server selections, so that a selection never
 * runs while the core reloads its configuration.
 */
export class ClashTaskQueue extends SerialQueue {
  static getInstance(): ClashTaskQueue {
    return slot.get()
  }

  static create(): ClashTaskQueue {
    return slot.set(new ClashTaskQueue())
  }

  static reset(): void {
    slot.reset()
  }
}
