/** A small typed event emitter; listeners run in the order they were added. */
export class Emitter<Events extends Record<string, unknown>> {
  private readonly listeners = new Map<keyof Events, Set<(payload: never) => void>>()

  on<K extends keyof Events>(event: K, listener: (payload: Events[K]) => void): void {
    let set = this.listeners.get(event)
    if (!set) this.listeners.set(event, (set = new Set()))
    set.add(listener as (payload: never) => void)
  }

  off<K extends keyof Events>(event: K, listener: (payload: Events[K]) => void): void {
    this.listeners.get(event)?.delete(listener as (payload: never) => void)
  }

  /** Adds the listener and returns what removes it again. */
  listen<K extends keyof Events>(event: K, listener: (payload: Events[K]) => void): () => void {
    this.on(event, listener)
    return () => this.off(event, listener)
  }

  once<K extends keyof Events>(event: K, listener: (payload: Events[K]) => void): void {
    const wrapper = (payload: Events[K]) => {
      this.off(event, wrapper)
      listener(payload)
    }
    this.on(event, wrapper)
  }

  emit<K extends keyof Events>(event: K, ...payload: Events[K] extends void ? [] : [Events[K]]): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) {
      ;(listener as (payload: Events[K]) => void)(payload[0] as Events[K])
    }
  }

  listenerCount(event: keyof Events): number {
    return this.listeners.get(event)?.size ?? 0
  }
}
