import { describe, expect, it, vi } from 'vitest'
import { HybridBridge } from '@/bridge/HybridBridge'
import { createFakeShell } from '@/shell/fake'

async function bridgeOverFake() {
  const { shell, fake } = createFakeShell()
  const bridge = new HybridBridge(shell)
  await bridge.init()
  return { bridge, fake }
}

describe('HybridBridge calls to the native side', () => {
  it('numbers calls from 1 and leaves an absent param out of the wrapper', async () => {
    const { bridge, fake } = await bridgeOverFake()
    fake.addNative('native::a', () => undefined).addNative('native::b', (p) => p)
    await bridge.callNative('native::a')
    await bridge.callNative('native::b', 'x')
    expect(fake.nativeCalls).toEqual([
      { callbackId: 1, name: 'native::a' },
      { callbackId: 2, name: 'native::b', param: 'x' },
    ])
  })

  it('routes progress and answers to the caller that waits for that id', async () => {
    const { bridge, fake } = await bridgeOverFake()
    const first: unknown[] = []
    const second: unknown[] = []
    const a = bridge.callNative('native::a', undefined, (p) => first.push(p))
    const b = bridge.callNative('native::b', undefined, (p) => second.push(p))
    fake.emit('js_progress', JSON.stringify({ callbackId: 2, progress: 'b1' }))
    fake.emit('js_progress', JSON.stringify({ callbackId: 1, progress: 'a1' }))
    fake.emit('js_callback', JSON.stringify({ callbackId: 2, data: 5 }))
    fake.emit('js_callback', JSON.stringify({ callbackId: 1, error: 'broken' }))
    await expect(b).resolves.toBe(5)
    await expect(a).rejects.toBe('broken')
    expect(first).toEqual(['a1'])
    expect(second).toEqual(['b1'])
  })

  it('ignores progress for an answered id and answers for unknown ids', async () => {
    const { bridge, fake } = await bridgeOverFake()
    const progress = vi.fn()
    const call = bridge.callNative('native::a', undefined, progress)
    fake.emit('js_callback', JSON.stringify({ callbackId: 1 }))
    await expect(call).resolves.toBeUndefined()
    fake.emit('js_progress', JSON.stringify({ callbackId: 1, progress: 'late' }))
    fake.emit('js_callback', JSON.stringify({ callbackId: 99, data: 1 }))
    fake.emit('js_callback', 'not json')
    expect(progress).not.toHaveBeenCalled()
  })

  it('fails the call with the invoke failure and logs it to the console with secrets masked', async () => {
    const { bridge, fake } = await bridgeOverFake()
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => undefined)
    fake.fail('js_interface', 'refused')
    const param = JSON.stringify({ url: 'https://up', token: 'tok-123', key: 'k' })
    await expect(bridge.callNative('native::core::log::uploadLogs', param)).rejects.toBe('refused')
    const logged = console.mock.calls.flat().join(' ')
    expect(logged).toContain('invoke native method failed. name: native::core::log::uploadLogs, param: ')
    expect(logged).not.toContain('tok-123')
    expect(logged).toContain('refused')
    // The failed entry is gone: a late answer for its id changes nothing.
    fake.emit('js_callback', JSON.stringify({ callbackId: 1, data: 'late' }))
  })

  it('answers "Method not found" for a name it never registered', async () => {
    const { fake } = await bridgeOverFake()
    expect(await fake.callApp('app::nobody')).toEqual({ callbackId: 1, error: 'Method not found' })
  })

  const outcomes: { name: string; handler: () => unknown; answer: object }[] = [
    { name: 'undefined', handler: () => undefined, answer: {} },
    { name: 'null', handler: () => null, answer: {} },
    { name: 'value', handler: () => 42, answer: { data: 42 } },
    { name: 'false', handler: () => false, answer: { data: false } },
    { name: 'promise', handler: () => Promise.resolve('later'), answer: { data: 'later' } },
    { name: 'promise of null', handler: () => Promise.resolve(null), answer: {} },
    {
      name: 'throw',
      handler: () => {
        throw new Error('bad')
      },
      answer: { error: 'bad' },
    },
    {
      name: 'thrown text',
      handler: () => {
        throw 'plain'
      },
      answer: { error: 'plain' },
    },
    { name: 'rejection', handler: () => Promise.reject(new Error('async bad')), answer: { error: 'async bad' } },
    { name: 'rejection with a number', handler: () => Promise.reject(7), answer: { error: '7' } },
  ]

  it.each(outcomes)('answers a handler outcome: $name', async ({ handler, answer }) => {
    const { bridge, fake } = await bridgeOverFake()
    bridge.registerNative('app::m', handler)
    expect(await fake.callApp('app::m')).toEqual({ callbackId: 1, ...answer })
  })

  it('hands the handler the param, and no param for null', async () => {
    const { bridge, fake } = await bridgeOverFake()
    const seen: unknown[] = []
    bridge.registerNative('app::m', (p) => void seen.push(p))
    await fake.callApp('app::m', true)
    await fake.callApp('app::m')
    expect(seen).toEqual([true, undefined])
  })
})
