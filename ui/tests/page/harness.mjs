// Serves a built page on loopback and drives it in headless Chromium with the fake shell injected.
import { createServer } from 'node:http'
import { readFile, stat } from 'node:fs/promises'
import { extname, join, normalize } from 'node:path'
import { chromium } from 'playwright-core'

export const uiDir = process.env.MORVANE_UI_DIR ?? new URL('../..', import.meta.url).pathname
export const appDist = join(uiDir, 'dist')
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
 * any page script, with the fake as its argument (to make commands or native methods fail...).
 */
export async function openPage(browser, url, setup) {
  const context = await browser.newContext({ viewport: { width: 375, height: 778 } })
  const page = await context.newPage()
  const dialogs = []
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message())
    void dialog.dismiss()
  })
  const requests = []
  page.on('request', (request) => requests.push(request.url()))
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  await page.addInitScript({ content: await readFile(fakeScript, 'utf8') })
  if (setup) await page.addInitScript(`(${setup.toString()})(window.__MORVANE_FAKE__)`)
  await page.goto(url)
  return { page, dialogs, requests, errors, close: () => context.close() }
}
