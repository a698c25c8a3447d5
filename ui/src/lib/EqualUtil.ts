export interface Equatable {
  equals(other: unknown): boolean
}

type Primary = string | number | boolean | null | undefined

export const EqualUtil = {
  equals<T extends Equatable>(a: T | null | undefined, b: T | null | undefined): boolean {
    if (a === b) return true
    return a !== null && a !== undefined && b !== null && b !== undefined && a.equals(b)
  },

  equalArrayPrimary(a: readonly Primary[] | null | undefined, b: readonly Primary[] | null | undefined): boolean {
    if (a === b) return true
    if (!a || !b || a.length !== b.length) return false
    return a.every((value, i) => value === b[i])
  },

  equalArrayEqual<T extends Equatable>(
    a: readonly T[] | null | undefined,
    b: readonly T[] | null | undefined,
  ): boolean {
    if (a === b) return true
    if (!a || !b || a.length !== b.length) return false
    return a.every((value, i) => EqualUtil.equals(value, b[i]))
  },

  equalKVPrimary(
    a: Record<string, Primary> | null | undefined,
    b: Record<string, Primary> | null | undefined,
  ): boolean {
    if (a === b) return true
    if (!a || !b) return false
    const keys = Object.keys(a)
    if (keys.length !== Object.keys(b).length) return false
    return keys.every((key) => key in b && a[key] === b[key])
  },
}
