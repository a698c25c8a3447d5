// Steps the page specs share: bounded waits for a path or a toast, the fake shell's record of
// commands, and a screenshot once slides and sheets have settled.
import { screenshot } from './service.mjs'

export const WAIT = { timeout: 30_000 }

export const waitForPath = (page, wanted) => page.waitForFunction((p) => location.pathname === p, wanted, WAIT)

export const toast = (page, text) => page.locator('.van-toast').getByText(text).waitFor(WAIT)

/** The arguments of every call of a shell command, oldest first. */
export const shellCalls = (page, command) =>
  page.evaluate((name) => window.__MORVANE_FAKE__.calls.filter((c) => c.command === name).map((c) => c.args), command)

/** A picture once page transitions and bottom sheets have settled. */
export async function settledScreenshot(page, name) {
  await page.waitForFunction(
    () => !document.querySelector('[class*="page-push-"], [class*="page-pop-"], [class*="van-popup-slide-bottom-"]'),
    undefined,
    WAIT,
  )
  await screenshot(page, name)
}
