/**
 * The one instance of a manager: set by the module that creates it, read through the class's
 * `getInstance()`. Reading it before it was created is a programming error and says which.
 */
export function instanceSlot<T>(name: string) {
  let value: T | undefined
  return {
    get(): T {
      if (value === undefined) throw new Error(`${name} is not created`)
      return value
    },
    set(instance: T): T {
      value = instance
      return instance
    },
    /** Forgets the instance (tests). */
    reset(): void {
      value = undefined
    },
  }
}
