// The page side of the bridge transport: numbered calls out through "js_interface", answers and
// progress in through events, and the app:: methods the native side calls in the page.
import { Commands, Events, type Shell } from '@/shell'
import { maskSecrets } from '@/lib/MaskUtil'
import { StringUtil } from '@/lib/StringUtil'
import { anyValue, number, object, optional, string, type Schema } from '@/lib/schema'

export type HybridParam = boolean | number | string | undefined
export type ProgressCallback = (progress: unknown) => void
/** Returns nothing, a value, or a promise of either; a throw or a rejection answers an error. */
export type NativeCallHandler = (param: unknown) => unknown

interface PendingCall {
  onProgress?: ProgressCallback
  resolve: (data: unknown) => void
  reject: (error: unknown) => void
}

// Event payloads: a payload that is not JSON or lacks what it must carry is ignored.
const CallbackPayload = object({ callbackId: number, data: optional(anyValue), error: optional(string) })
const ProgressPayload = object({ callbackId: number, progress: optional(anyValue) })
const NativeInterfacePayload = object({ callbackId: number, name: string, param: optional(anyValue) })

function parsePayload<T>(payload: unknown, schema: Schema<T>): T | undefined {
  try {
    const value: unknown = typeof payload === 'string' ? JSON.parse(payload) : payload
    return schema.check(value) ? value : undefined
  } catch {
    return undefined
  }
}

export class HybridBridge {
  private callbackId = 1
  private readonly pending = new Map<number, PendingCall>()
  private readonly handlers = new Map<string, NativeCallHandler>()

  constructor(private readonly shell: Shell) {}

  async init(): Promise<void> {
    await this.shell.listen(Events.jsProgress, (payload) => this.onProgress(payload))
    await this.shell.listen(Events.jsCallback, (payload) => this.onCallback(payload))
    await this.shell.listen(Events.nativeInterface, (payload) => void this.onNativeInterface(payload))
  }

  callNative(name: string, param?: HybridParam, onProgress?: ProgressCallback): Promise<unknown> {
    const callbackId = this.callbackId
    const result = new Promise<unknown>((resolve, reject) => {
      this.pending.set(callbackId, { onProgress, resolve, reject })
    })
    this.callbackId++
    const wrapper = JSON.stringify(param === undefined ? { callbackId, name } : { callbackId, name, param })
    this.shell.invoke(Commands.jsInterface, { wrapper }).catch((error: unknown) => {
      // Console only: the bridge logger would call back into this very bridge.
      console.error(
        maskSecrets(`invoke native method failed. name: ${name}, param: ${String(param)}`),
        maskSecrets(StringUtil.getErrorString(error)),
      )
      const entry = this.pending.get(callbackId)
      this.pending.delete(callbackId)
      entry?.reject(error)
    })
    return result
  }

  registerNative(name: string, handler: NativeCallHandler): void {
    this.handlers.set(name, handler)
  }

  private onProgress(payload: unknown): void {
    const message = parsePayload(payload, ProgressPayload)
    if (!message) return
    this.pending.get(message.callbackId)?.onProgress?.(message.progress)
  }

  private onCallback(payload: unknown): void {
    const message = parsePayload(payload, CallbackPayload)
    if (!message) return
    const entry = this.pending.get(message.callbackId)
    if (!entry) return
    this.pending.delete(message.callbackId)
    if (message.error !== undefined) entry.reject(message.error)
    else entry.resolve(message.data)
  }

  private async onNativeInterface(payload: unknown): Promise<void> {
    const call = parsePayload(payload, NativeInterfacePayload)
    if (!call) return
    const reply: { callbackId: number; data?: unknown; error?: string } = { callbackId: call.callbackId }
    const handler = this.handlers.get(call.name)
    if (!handler) {
      reply.error = 'Method not found'
    } else {
      try {
        // The native side writes a missing parameter as null.
        const data = await handler(call.param === null ? undefined : call.param)
        if (data !== undefined && data !== null) reply.data = data
      } catch (error) {
        reply.error = StringUtil.getErrorString(error)
      }
    }
    try {
      await this.shell.invoke(Commands.nativeCallback, { wrapper: JSON.stringify(reply) })
    } catch (error) {
      console.error(`answer native method failed. name: ${call.name}`, StringUtil.getErrorString(error))
    }
  }
}
