import { onBeforeUnmount, shallowRef, type ShallowRef } from 'vue'

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnySource = { on(event: any, listener: () => void): void; off(event: any, listener: () => void): void }

/**
 * A value a view shows and follows: read now, and read again on every one of the named events,
 * for as long as the view exists.
 */
export function useFollowed<T>(read: () => T, follows: Array<[AnySource, ...string[]]>): ShallowRef<T> {
  const value = shallowRef(read())
  const update = () => (value.value = read())
  for (const [source, ...events] of follows) for (const event of events) source.on(event, update)
  onBeforeUnmount(() => {
    for (const [source, ...events] of follows) for (const event of events) source.off(event, update)
  })
  return value
}
