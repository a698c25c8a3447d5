// The page's two kinds of single instance. A repository or holder that needs nothing from outside
// is made on first use (`singleton`); a manager that is handed its ports by the module that wires
// it is set once there and read through its class (`instanceSlot`).

const resets: Array<() => void> = []

/** A value made on first use; a new state environment (tests) starts it over. */
export function singleton<T>(create: () => T): { get(): T; reset(): void } {
  let value: T | undefined
  const holder = {
    get: () => (value ??= create()),
    reset: () => {
      value = undefined
    },
  }
  resets.push(holder.reset)
  return holder
}

/** Forgets every `singleton` value (a new state environment). */
export function resetSingletons(): void {
  for (const reset of resets) reset()
}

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
