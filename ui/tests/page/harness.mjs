// Serves a built page on loopback and drives it in headless Chromium with the fake shell injected.
import { createServer } from 'node:http'
import { readFile, stat } from 'node:fs/promises'
import { extname, join, normalize } from 'node:path'
import { chromium } from 'playwright-core'

export const uiDir = process.env.MORVANE_UI_DIR ?? new URL('../..', import.meta.url).pathname
export const appDist = join(uiDir, '.pagetest-app')
export const testDist = join(uiDir, '.pagetest-dist')
const fakeScript = join(testDist, 'fake-shell.js')

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.ico': 'image/x-icon',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
}

/** A static server with the history fallback the page's router needs. */
export async function serve(root) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '')
    let file = join(root, path)
    if (
      !file.startsWith(root) ||
      !(await stat(file).then(
        (s) => s.isFile(),
        () => false,
      ))
    ) {
      file = join(root, 'index.html')
    }
    try {
      const body = await readFile(file)
      response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' })
      response.end(body)
    } catch {
      response.writeHead(404).end()
    }
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address()
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) }
}

export async function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  })
}

/**
 * A fresh page with the fake shell in place of the native one. `setup` runs in the page before
 * any page script, with the fake as its argument (to make commands or native methods fail...);
 * `prepare` gets the browser context after the fake is in place and before the first load.
 * `restart()` closes the page and opens the address again in a new one of the same context: a new
 * start of the client that keeps its local storage (`beforeLoad` may set the new page's clock).
 */
export async function openPage(browser, url, setup, prepare, { beforeLoad } = {}) {
  const context = await browser.newContext({ viewport: { width: 375, height: 778 } })
  const run = { context, dialogs: [], requests: [], errors: [], close: () => context.close() }
  await context.addInitScript({ content: await readFile(fakeScript, 'utf8') })
  await prepare?.(context)
  if (setup) await context.addInitScript(`(${setup.toString()})(window.__MORVANE_FAKE__)`)
  const start = async (options = {}) => {
    const page = await context.newPage()
    page.on('dialog', (dialog) => {
      run.dialogs.push(dialog.message())
      void dialog.dismiss()
    })
    page.on('request', (request) => run.requests.push(request.url()))
    page.on('pageerror', (error) => run.errors.push(error.message))
    await (options.beforeLoad ?? beforeLoad)?.(page)
    await page.goto(url)
    run.page = page
    return page
  }
  run.restart = async (options) => {
    await run.page.close()
    return start(options)
  }
  await start()
  return run
}

/** The params the page sent with a native method, in order; JSON texts parsed. */
export function nativeParams(page, name) {
  return page.evaluate(
    (n) =>
      window.__MORVANE_FAKE__.nativeCalls
        .filter((c) => c.name === n)
        .map((c) => (typeof c.param === 'string' && /^[[{]/.test(c.param) ? JSON.parse(c.param) : (c.param ?? null))),
    name,
  )
}

/** Navigation as another page of the client does it. */
export function navigate(page, path) {
  return page.evaluate((p) => document.querySelector('#app').__vue_app__.config.globalProperties.$router.push(p), path)
}
