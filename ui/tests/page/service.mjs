// Page tests against the fake service: the service runs as its own process on loopback, the page's
// HTTP (the fake page API's "http|fetch") and native downloads are carried to it by the test
// process, and the test drives the service through its control side (clock, faults, journal).
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { createHash } from 'node:crypto'
import { mkdir, readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { after, before, beforeEach } from 'node:test'
import { appDist, launch, openPage, serve, uiDir } from './harness.mjs'

const serviceBin = join(uiDir, '..', 'testing', 'fake-service', 'bin', 'fake-service.js')

/** Where screenshots of page tests are kept (under the build folder). */
export const artifactsDir = join(process.env.MORVANE_BUILD_DIR ?? join(uiDir, '..', 'build'), 'artifacts', 'page-tests')

/** The build identifier the page was built with. */
export async function buildIdentifier() {
  return (await readFile(join(uiDir, 'platform.id'), 'utf8')).trim()
}

/** Starts the fake service; `stop()` ends it. */
export async function startService() {
  const child = spawn(process.execPath, [serviceBin, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] })
  const ready = await new Promise((resolve, reject) => {
    let out = ''
    const timer = setTimeout(() => reject(new Error('the fake service did not start within 20 s')), 20_000)
    child.stdout.on('data', (chunk) => {
      out += chunk
      if (!out.includes('\n')) return
      clearTimeout(timer)
      resolve(JSON.parse(out.split('\n')[0]))
    })
    child.once('exit', (code) => reject(new Error(`the fake service ended with ${code}`)))
  })
  const control = async (method, path, body) => {
    const response = await fetch(`${ready.url}/_control${path}`, {
      method,
      ...(body === undefined ? {} : { body: JSON.stringify(body), headers: { 'content-type': 'application/json' } }),
    })
    if (!response.ok) throw new Error(`control ${method} ${path}: ${response.status} ${await response.text()}`)
    return response.json()
  }
  return {
    url: ready.url,
    control,
    /** Recorded requests, oldest first (`query`: path, prefix, method, since). */
    journal: (query = {}) => control('GET', `/journal?${new URLSearchParams(query)}`),
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve()
        child.once('exit', resolve)
        child.kill('SIGTERM')
      }),
  }
}

/** The installation's "config.json" for this service (its endpoint list, key and IV). */
export async function serviceConfig(service, overrides = {}) {
  const info = await service.control('GET', '')
  return {
    serverConfig: {
      data: { apiServer: service.url, officialWebsite: `${service.url}/pages/home`, endpoints: info.endpoints },
    },
    endpointKey: info.endpointKey,
    endpointIv: info.endpointIv,
    platform: await buildIdentifier(),
    channelCode: 'page-test',
    google: { firebase: {}, serverClientId: 'page-test' },
    ...overrides,
  }
}

async function carry(request) {
  let response
  try {
    response = await fetch(request.url, {
      method: request.method,
      headers: request.headers,
      ...(request.body
        ? { body: request.body.type === 'bytes' ? Buffer.from(request.body.data, 'base64') : request.body.data }
        : {}),
      redirect: 'follow',
      signal: request.timeout > 0 ? AbortSignal.timeout(request.timeout * 1000) : undefined,
    })
  } catch (error) {
    throw `Network Error: ${error.cause?.message ?? error.message} (${request.url})`
  }
  const bytes = Buffer.from(await response.arrayBuffer())
  let data = null
  if (request.responseType === 'binary') data = bytes.toString('base64')
  else if (request.responseType === 'text') data = bytes.toString('utf8')
  else if (bytes.length > 0) {
    try {
      data = JSON.parse(bytes.toString('utf8'))
    } catch {
      data = bytes.toString('utf8')
    }
  }
  return { status: response.status, headers: Object.fromEntries(response.headers), data }
}

/** The downloads being carried, by their page id: the page's cancel ends them. */
const carriedDownloads = new Map()

/** Ends a carried download as the native side's cancel does. */
function cancelDownload(_source, id) {
  carriedDownloads.get(id)?.abort()
}

/** Streams a download, reporting each chunk to the page as the native side would. */
async function download(page, { id, url }) {
  const cancel = new AbortController()
  carriedDownloads.set(id, cancel)
  try {
    return await carryDownload(page, id, url, cancel.signal)
  } catch (error) {
    if (cancel.signal.aborted) throw 'The download was cancelled'
    throw error
  } finally {
    carriedDownloads.delete(id)
  }
}

async function carryDownload(page, id, url, signal) {
  let response
  try {
    response = await fetch(url, { signal })
  } catch (error) {
    if (signal.aborted) throw error
    throw `Failed to GET from '${url}': ${error.cause?.message ?? error.message}`
  }
  if (!response.ok) throw `Failed to GET from '${url}': status ${response.status}`
  const length = response.headers.get('content-length')
  const total = length === null ? null : Number(length)
  const chunks = []
  let loaded = 0
  const report = () => page.evaluate(([i, l, t]) => window.__morvaneDownloadProgress(i, l, t), [id, loaded, total])
  await report()
  for await (const chunk of response.body) {
    chunks.push(chunk)
    loaded += chunk.length
    await report()
  }
  const bytes = Buffer.concat(chunks)
  return { base64: bytes.toString('base64'), sha256: createHash('sha256').update(bytes).digest('hex') }
}

// Runs in the page before its scripts: the fake page API's HTTP and downloads go through the test.
function routeToService({ config, configPath }) {
  const fake = window.__MORVANE_FAKE__
  fake.writeFile(configPath, JSON.stringify(config))
  fake.httpHandler = (request) => window.__morvaneServiceFetch(request)
  const progress = new Map()
  let nextId = 1
  window.__morvaneDownloadProgress = (id, loaded, total) => progress.get(id)?.(JSON.stringify({ loaded, total }))
  // The downloads running, by their target (what the page's cancel names); each one's end is kept.
  const running = new Map()
  window.__morvaneDownloads = []
  fake.addNative('native::core::download::download', async (param, report) => {
    const { url, sha256, path } = JSON.parse(param)
    const id = nextId++
    const record = { url, path, ended: undefined }
    window.__morvaneDownloads.push(record)
    progress.set(id, report)
    running.set(path, [...(running.get(path) ?? []), id])
    try {
      const result = await window.__morvaneServiceDownload({ id, url })
      if (sha256 && result.sha256 !== sha256.toLowerCase()) throw `SHA-256 mismatch of '${url}'`
      fake.writeFile(
        path,
        Uint8Array.from(atob(result.base64), (c) => c.charCodeAt(0)),
      )
      record.ended = 'complete'
      return undefined
    } catch (error) {
      record.ended = String(error)
      throw error
    } finally {
      progress.delete(id)
      running.set(
        path,
        (running.get(path) ?? []).filter((other) => other !== id),
      )
    }
  })
  fake.addNative('native::core::download::cancel', (path) => {
    for (const id of running.get(path) ?? []) window.__morvaneServiceCancel(id)
  })
  // The exit path ends the process: the call is recorded and never answered.
  fake.addNative('native::util::app::cleanAndExit', () => new Promise(() => undefined))
}

/**
 * Opens the page with the fake shell whose HTTP reaches the service. `config` changes keys of the
 * installation's "config.json"; `setup` runs in the page after the routing, with the fake.
 * `run.restart()` is a new start of the client with the same local storage.
 */
export async function openWithService(browser, url, service, { config = {}, setup, beforeLoad } = {}) {
  const installation = await serviceConfig(service, config)
  // A request the page made just before it closed can reach the service after the next test's
  // reset: closing the run also waits until every carried request has its answer.
  const carrying = new Set()
  const carried = (work) => {
    carrying.add(work)
    const done = () => carrying.delete(work)
    work.then(done, done)
    return work
  }
  const prepare = async (context) => {
    await context.exposeBinding('__morvaneServiceFetch', (_source, request) => carried(carry(request)))
    await context.exposeBinding('__morvaneServiceDownload', ({ page }, request) => carried(download(page, request)))
    await context.exposeBinding('__morvaneServiceCancel', cancelDownload)
    await context.addInitScript(routeToService, { config: installation, configPath: '/fake/assets/config.json' })
  }
  const run = await openPage(browser, url, setup, prepare, { beforeLoad })
  const closeContext = run.close
  run.close = async () => {
    await closeContext()
    await Promise.allSettled([...carrying])
  }
  return run
}

/**
 * A suite of page tests against the service: one browser, the built page and the service for all
 * of them; each test starts from the seeded world. `suite.open(options)` opens the page (the last
 * one opened is closed before the next test) and gives its run.
 */
const QUIET_NOTICES = [
  {
    title: 'Notice',
    content: '<p>A notice that does not pop up.</p>',
    notify_time: Date.UTC(2026, 0, 1),
    popup: false,
  },
]

export function servicePageSuite() {
  const suite = {
    open: async (options) => {
      suite.run = await openWithService(suite.browser, `${suite.server.origin}/`, suite.service, options)
      return suite.run
    },
  }
  before(async () => {
    ;[suite.server, suite.browser, suite.service] = await Promise.all([serve(appDist), launch(), startService()])
  })
  after(async () => {
    await suite.browser?.close()
    await suite.server?.close()
    await suite.service?.stop()
  })
  beforeEach(async () => {
    await suite.run?.close()
    suite.run = undefined
    await suite.service.control('POST', '/reset')
    // The seeded first notice pops up over the main screen; suites about other pages start with
    // notices that stay in the strip, and a suite about notices sets its own.
    await suite.service.control('PATCH', '/world', { notices: QUIET_NOTICES })
  })
  return suite
}

/**
 * What a user of the 375 x 778 window would see cut or spilling on the screen as it stands: a
 * placeholder wider than its field, a page wider than the window, a title bar scrolled away or
 * see-through, a toast that scrolls sideways.
 */
export function layoutFaults(page) {
  return page.evaluate(() => {
    const faults = []
    const measure = document.createElement('canvas').getContext('2d')
    const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden'
    for (const field of document.querySelectorAll('input[placeholder], textarea[placeholder]')) {
      if (!visible(field) || field.value !== '' || !field.placeholder) continue
      const style = getComputedStyle(field)
      measure.font = getComputedStyle(field, '::placeholder').font || style.font
      const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)
      const needed = measure.measureText(field.placeholder).width
      if (needed > room + 0.5) faults.push(`placeholder "${field.placeholder}" needs ${Math.ceil(needed)} px of ${room}`)
    }
    for (const page of document.querySelectorAll('.page-stack__page')) {
      if (visible(page) && page.scrollWidth > page.clientWidth) faults.push(`${page.className} is ${page.scrollWidth} px wide`)
    }
    for (const nav of document.querySelectorAll('.common-nav')) {
      if (!visible(nav)) continue
      const scroller = nav.closest('.page-stack__page')
      if (scroller && Math.abs(nav.getBoundingClientRect().top - scroller.getBoundingClientRect().top) > 0.5) {
        faults.push(`the title bar "${nav.innerText.trim()}" has scrolled away`)
      }
      const style = getComputedStyle(nav)
      if (style.backgroundImage === 'none' && style.backgroundColor === 'rgba(0, 0, 0, 0)') {
        faults.push(`the title bar "${nav.innerText.trim()}" lets the page show through`)
      }
    }
    for (const toast of document.querySelectorAll('.van-toast')) {
      if (visible(toast) && toast.scrollWidth > toast.clientWidth) faults.push(`a toast is ${toast.scrollWidth} px wide`)
    }
    // The boxes of a node's text, one entry per line it takes.
    const lines = (node) => {
      const range = document.createRange()
      range.selectNodeContents(node)
      const found = []
      for (const box of range.getClientRects()) {
        if (box.width === 0 || box.height === 0) continue
        if (!found.some((line) => Math.abs(line.top - box.top) < box.height / 2)) found.push(box)
      }
      return found
    }
    for (const tab of document.querySelectorAll('[role=tab]')) {
      const count = visible(tab) ? lines(tab).length : 0
      if (count > 1) faults.push(`the tab title "${tab.innerText.trim()}" wraps onto ${count} lines`)
    }
    // An icon that follows a text in the same line of words must stay on that text's line.
    for (const icon of document.querySelectorAll('.van-icon')) {
      const parent = icon.parentElement
      if (!visible(icon) || !parent || !['block', 'inline', 'inline-block'].includes(getComputedStyle(parent).display)) continue
      let before = icon.previousSibling
      while (before && !before.textContent.trim()) before = before.previousSibling
      if (!before) continue
      const words = lines(before)
      const last = words.at(-1)
      const box = icon.getBoundingClientRect()
      if (last && (box.top >= last.bottom || box.bottom <= last.top)) {
        faults.push(`the icon after "${before.textContent.trim()}" sits on a line of its own`)
      }
    }
    for (const title of document.querySelectorAll('.app-dialog__title')) {
      if (visible(title) && !title.textContent.trim()) faults.push('a dialog shows an empty title band')
    }
    return faults
  })
}

/** Keeps a picture of the page (375 x 778) as a test artifact; the screen must fit the window. */
export async function screenshot(page, name) {
  await mkdir(artifactsDir, { recursive: true })
  await page.screenshot({ path: join(artifactsDir, `${name}.png`) })
  assert.deepEqual(await layoutFaults(page), [], `the screen "${name}" does not fit the window`)
}

export { launch }
