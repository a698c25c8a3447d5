import { SerialQueue } from './SerialQueue'
import { instanceSlot } from './singleton'

const slot = instanceSlot<ClashTaskQueue>('ClashTaskQueue')

/**
 * The one queue for configuration updates and server selections, so that a selection never
 * runs while the core reloads its configuration.
 */
export class ClashTaskQueue extends SerialQueue {
  static readonly getInstance = slot.get
  static readonly create = () => slot.set(new ClashTaskQueue())
  static readonly reset = slot.reset
}
