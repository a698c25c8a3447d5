#!/usr/bin/env node
'use strict';
// The "system browser" of whole-app tests (MORVANE_OPENER): opens the address in a headless
// Chromium and follows it until the page settles, as a user's browser would, then closes. What
// it saw goes to the file named by MORVANE_TEST_BROWSER_LOG, one JSON line per address.
const fs = require('node:fs');
const { chromium } = require('playwright-core');

(async () => {
  const address = process.argv[2];
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
  const record = { address };
  try {
    const page = await browser.newPage();
    await page.goto(address, { timeout: 20000 });
    await page.waitForLoadState('networkidle', { timeout: 20000 }).catch(() => {});
    await page.waitForTimeout(500);
    record.landed = page.url();
    record.text = (await page.textContent('body').catch(() => '')).trim();
  } catch (error) {
    record.error = error.message.split('\n')[0];
  } finally {
    await browser.close();
    if (process.env.MORVANE_TEST_BROWSER_LOG) fs.appendFileSync(process.env.MORVANE_TEST_BROWSER_LOG, `${JSON.stringify(record)}\n`);
  }
})();
