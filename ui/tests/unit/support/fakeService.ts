import { spawn, type ChildProcess } from 'node:child_process'
import { resolve } from 'node:path'
import { ApiManager } from '@/api/ApiManager'
import { absoluteUrl, type ApiRequest, type ApiResponse } from '@/api/ApiRequest'

// Vitest runs in the UI project's folder; the fake service lives beside it.
const BIN = resolve(process.cwd(), '../testing/fake-service/bin/fake-service.js')

export interface RunningService {
  url: string
  serverConfigUrls: string[]
  stop(): Promise<void>
  control<T = unknown>(method: string, path: string, body?: unknown): Promise<T>
}

/** The fake service as its own process on a free loopback port. */
export async function startFakeService(): Promise<RunningService> {
  const child: ChildProcess = spawn(process.execPath, [BIN, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] })
  const ready = await new Promise<{ url: string; serverConfigUrls: string[] }>((resolve, reject) => {
    let out = ''
    const timer = setTimeout(() => reject(new Error('fake service did not start')), 10_000)
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString()
      const line = out.split('\n')[0]
      if (out.includes('\n')) {
        clearTimeout(timer)
        resolve(JSON.parse(line!) as { url: string; serverConfigUrls: string[] })
      }
    })
    child.on('exit', (code) => reject(new Error(`fake service ended with ${code}`)))
  })
  return {
    ...ready,
    stop: () =>
      new Promise((resolve) => {
        child.on('exit', () => resolve())
        child.kill('SIGTERM')
      }),
    control: async <T>(method: string, path: string, body?: unknown) => {
      const response = await fetch(`${ready.url}/_control${path}`, {
        method,
        ...(body === undefined ? {} : { body: JSON.stringify(body), headers: { 'content-type': 'application/json' } }),
      })
      return (await response.json()) as T
    },
  }
}

/** The transport the page's shell gives, over Node's fetch. */
export async function fetchTransport(request: ApiRequest): Promise<ApiResponse> {
  const controller = new AbortController()
  const timer = setTimeout(() => controller.abort(), request.timeout ?? 10_000)
  try {
    const response = await fetch(absoluteUrl(request), {
      method: request.method,
      headers: request.headers,
      ...(request.data === undefined ? {} : { body: request.data }),
      signal: controller.signal,
    })
    const text = request.method === 'HEAD' ? '' : await response.text()
    let data: unknown = text
    if (request.responseType === 'json') {
      try {
        data = JSON.parse(text)
      } catch {
        data = text
      }
    }
    return {
      url: response.url,
      status: response.status,
      ok: response.ok,
      headers: Object.fromEntries(response.headers),
      data,
    }
  } catch (error) {
    throw `Network Error: ${error instanceof Error ? error.message : String(error)}`
  } finally {
    clearTimeout(timer)
  }
}

/**
 * An ApiManager talking to the fake service like the page does. The token it sends is `token.value`,
 * or what `storedToken` reads (the page's own holder) when given.
 */
export function liveApi(baseUrl: string, storedToken?: () => string | undefined) {
  const token = { value: undefined as string | undefined }
  const logs: string[] = []
  const manager = ApiManager.resetInstance({
    transport: fetchTransport,
    logger: { i: (text) => logs.push(text), e: (text) => logs.push(text) },
    token: storedToken ?? (() => token.value),
    headers: {
      terminal: () => 'Linux',
      versionCode: () => '2.3.3',
      channelCode: () => 'test',
      machineCode: () => 'useandom-26T198340PX7',
      platform: () => '0123456789ab',
      lang: () => 'en',
      bundleId: () => 'app.morvane.test',
      now: () => Date.now(),
    },
  })!
  manager.baseUrl(baseUrl)
  return { manager, token, logs }
}
