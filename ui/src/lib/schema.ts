// Field checks of the records the service sends and the page stores. A schema
// describes a record's fields and kinds; a value that passes keeps every key
// it came with (unknown keys included), so writing it back loses nothing.

export interface Schema<T> {
  /** Whether the value has the described kind. */
  check(value: unknown): value is T
  /** Equality over the described fields (unknown keys are ignored). */
  equals(a: T, b: T): boolean
  /** A checked value with the defaults of nested records filled in. */
  fill?(value: T): T
  /**
   * A value that fails the check, read as far as it goes (the page's own records, storedObject):
   * nested parts that do not read are dropped and named to `dropped`; nothing when it cannot be read.
   */
  repair?(value: unknown, dropped: (field: string) => void): T | undefined
  readonly optional?: boolean
}

const fillWith = <T>(schema: Schema<T>, value: T): T => (schema.fill ? schema.fill(value) : value)

export type Infer<S> = S extends Schema<infer T> ? T : never

type Shape = Record<string, Schema<unknown>>
type OptionalKeys<S extends Shape> = { [K in keyof S]: S[K] extends { optional: true } ? K : never }[keyof S]
type RequiredKeys<S extends Shape> = Exclude<keyof S, OptionalKeys<S>>
export type ObjectOf<S extends Shape> = { [K in RequiredKeys<S>]: Infer<S[K]> } & {
  [K in OptionalKeys<S>]?: Infer<S[K]>
}

const primitive = <T>(test: (v: unknown) => boolean): Schema<T> => ({
  check: (v): v is T => test(v),
  equals: (a, b) => a === b,
})

export const string = primitive<string>((v) => typeof v === 'string')
export const number = primitive<number>((v) => typeof v === 'number' && Number.isFinite(v))
export const boolean = primitive<boolean>((v) => typeof v === 'boolean')
/** Any JSON value, taken as it is. */
export const anyValue = primitive<unknown>(() => true)

/** One of the listed values (numbers or texts). */
export function oneOf<const V extends string | number>(values: Record<string, V> | readonly V[]): Schema<V> {
  const allowed = new Set<unknown>(Array.isArray(values) ? values : Object.values(values))
  return primitive<V>((v) => allowed.has(v))
}

/** A field that may be absent (null counts as absent). */
export function optional<T>(inner: Schema<T>): Schema<T | undefined> & { optional: true } {
  const fill = inner.fill
  return {
    optional: true,
    ...(fill ? { fill: (v: T | undefined) => (v === undefined || v === null ? v : fill(v)) } : {}),
    ...(inner.repair ? { repair: inner.repair } : {}),
    check: (v): v is T | undefined => v === undefined || v === null || inner.check(v),
    equals: (a, b) => {
      const absentA = a === undefined || a === null
      const absentB = b === undefined || b === null
      if (absentA || absentB) return absentA && absentB
      return inner.equals(a, b)
    },
  }
}

/**
 * A field that reads as `fallback` when absent (typed as present: reading fills it in). A function
 * gives the fallback at the time of reading (for a default that depends on the machine).
 */
export function withDefault<T>(inner: Schema<T>, fallback: T | (() => T)): Schema<T> & { fallback: T | (() => T) } {
  const current = (): T => (typeof fallback === 'function' ? (fallback as () => T)() : structuredClone(fallback))
  return {
    fallback,
    fill: (v) => fillWith(inner, v === undefined || v === null ? current() : v),
    ...(inner.repair ? { repair: inner.repair } : {}),
    check: (v): v is T => v === undefined || v === null || inner.check(v),
    equals: (a, b) => inner.equals(a ?? current(), b ?? current()),
  }
}

export function array<T>(item: Schema<T>): Schema<T[]> {
  return {
    check: (v): v is T[] => Array.isArray(v) && v.every((e) => item.check(e)),
    ...(item.fill ? { fill: (v: T[]) => v.map((e) => fillWith(item, e)) } : {}),
    equals: (a, b) => a.length === b.length && a.every((e, i) => item.equals(e, b[i] as T)),
  }
}

/** A text map (keys to texts). */
export const textMap: Schema<Record<string, string>> = {
  check: (v): v is Record<string, string> => isPlainObject(v) && Object.values(v).every((e) => typeof e === 'string'),
  equals: (a, b) => {
    const keys = Object.keys(a)
    return keys.length === Object.keys(b).length && keys.every((k) => k in b && a[k] === b[k])
  },
}

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v)
}

export interface ObjectSchema<S extends Shape> extends Schema<ObjectOf<S>> {
  readonly shape: S
  /**
   * The value with defaults filled in for absent fields, other keys kept; nothing when it fails the
   * check (a stored record: when it cannot be read even without the nested parts named to `dropped`).
   */
  read(value: unknown, dropped?: (field: string) => void): ObjectOf<S> | undefined
}

export function object<S extends Shape>(shape: S): ObjectSchema<S> {
  const entries = Object.entries(shape)
  // Only fields with defaults (or records holding some) are filled: a big list of records
  // without any (a server list of thousands of nodes) is read without a copy of each.
  const filled = entries.filter(([, s]) => s.fill)
  const fill = (value: ObjectOf<S>): ObjectOf<S> => {
    const copy: Record<string, unknown> = { ...value }
    for (const [k, s] of filled) {
      const value = s.fill!(copy[k])
      if (value !== undefined) copy[k] = value
    }
    return copy as ObjectOf<S>
  }
  const schema: ObjectSchema<S> = {
    shape,
    check: (v): v is ObjectOf<S> => isPlainObject(v) && entries.every(([k, s]) => s.check(v[k])),
    equals: (a, b) =>
      entries.every(([k, s]) => s.equals((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k])),
    ...(filled.length > 0 ? { fill } : {}),
    read: (value) => (schema.check(value) ? fillWith(schema, value) : undefined),
  }
  return schema
}

/** A field that passes its check when absent: optional, or with a default. */
export type FieldReadWhenAbsent = Schema<unknown> & ({ readonly optional: true } | { readonly fallback: unknown })

/**
 * The fields of a record the page stores as its own (its settings and state). Each field reads when
 * absent, so an entry written before a field was added still passes its checks and keeps what it
 * holds; a plain field here does not compile. The rule reaches every level: a nested record that no
 * longer reads (a copy of a service record whose schema changed, a stored record of its own that
 * cannot be read) is dropped alone and reads as absent, and the rest of the record is kept. A plain
 * field of the wrong kind still makes the whole record unreadable.
 */
export function storedObject<S extends Record<string, FieldReadWhenAbsent>>(shape: S): ObjectSchema<S> {
  const base = object(shape)
  const entries = Object.entries(shape)
  const read = (value: unknown, dropped: (field: string) => void = () => undefined): ObjectOf<S> | undefined => {
    if (!isPlainObject(value)) return undefined
    let kept = value
    for (const [key, field] of entries) {
      const part = value[key]
      if (field.check(part)) continue
      const repaired = field.repair?.(part, (inner) => dropped(`${key}.${inner}`))
      if (repaired !== undefined) {
        kept = { ...kept, [key]: repaired }
        continue
      }
      if (!isPlainObject(part) && !Array.isArray(part)) return undefined
      kept = { ...kept }
      delete kept[key]
      dropped(key)
    }
    return fillWith(base, kept as ObjectOf<S>)
  }
  return { ...base, read, repair: read }
}

/** A named record read from JSON: its checks, reading (with defaults) and equality. */
export interface RecordType<T> {
  readonly name: string
  /** The record, or nothing when the value fails the checks (nested parts a stored record dropped are named to `dropped`). */
  jsonParse(json: unknown, dropped?: (field: string) => void): T | undefined
  jsonValidate(value: unknown): value is T
  equals(a: T | undefined | null, b: T | undefined | null): boolean
}

export function record<S extends Shape>(
  name: string,
  schema: ObjectSchema<S>,
): RecordType<ObjectOf<S>> & { schema: ObjectSchema<S> } {
  return {
    name,
    schema,
    jsonParse: (json, dropped) => schema.read(json, dropped),
    jsonValidate: (value): value is ObjectOf<S> => schema.check(value),
    equals: (a, b) => {
      if (a === b) return true
      if (a === undefined || a === null || b === undefined || b === null) return false
      return schema.equals(a, b)
    },
  }
}
