'use strict';
// The shop of the installed client (./run's) against the fake service: a plan bought from the VIP
// tab and paid in the system browser, then the new expiry on the Home tab.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { App, makeHome, artifacts, waitFor } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');
const input = require('../lib/page-input');

const browserLog = path.join(os.tmpdir(), `morvane-e2e-shop-browser-${process.pid}.log`);
let home;
let app;
let service;

const click = (selector) => input.click(app.page, selector);
const fill = (selector, value) => input.fill(app.page, selector, value);
const shown = (selector, timeout = 30000) => app.page.waitForFunction((s) => document.querySelector(s), selector, { timeout });
const atPath = (wanted) => app.page.waitForFunction((p) => location.pathname === p, wanted, { timeout: 30000 });
const browsed = () => (fs.existsSync(browserLog) ? fs.readFileSync(browserLog, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);

async function control(method, route, body) {
  const response = await fetch(`${service.control}${route}`, { method, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
  assert.ok(response.ok, `${method} ${route}: ${response.status}`);
  return response.json();
}

async function screenshot(name) {
  // Page slides and sheets have ended.
  await app.page.waitForFunction(() => !document.querySelector('[class*="page-push-"], [class*="page-pop-"], [class*="van-popup-slide-bottom-"]'), null, { timeout: 20000 });
  await app.page.waitForTimeout(500);
  fs.mkdirSync(artifacts, { recursive: true });
  await app.page.screenshot({ path: path.join(artifacts, `${name}.png`) });
}

/** The plan box's line for an expiry, in the client's time zone. */
const expiryLine = (ms) =>
  app.page.evaluate((t) => {
    const d = new Date(t);
    const two = (n) => String(n).padStart(2, '0');
    return `Expires ${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
  }, ms);
const planLineIs = async (ms) => {
  const wanted = await expiryLine(ms);
  await app.page.waitForFunction((w) => document.querySelector('.plan-box__line')?.textContent.trim() === w, wanted, { timeout: 30000 });
};

before(async () => {
  service = await startServiceForInstallation();
  // No notice pops up over the tab; alice pays everything through the gateway.
  await control('PATCH', '/world', { notices: [{ title: 'Quiet', content: '<p>Hi</p>', notify_time: Date.now(), popup: false }] });
  await control('PATCH', '/users/1001', { balance: 0 });
  home = makeHome();
  app = await new App(home.home, {
    installed: true,
    env: { MORVANE_OPENER: path.join(__dirname, '..', 'lib', 'test-browser.js'), MORVANE_TEST_BROWSER_LOG: browserLog },
  }).start();
  await shown('.common-white-dialog__confirm', 60000);
  await click('.common-white-dialog__confirm');
  await shown('.home-fragment', 60000);
});

after(async () => {
  if (app) fs.writeFileSync(path.join(artifacts, 'installed-shop.log'), app.logText());
  await app?.stop();
  await service?.stop();
  home?.cleanup();
  fs.rmSync(browserLog, { force: true });
});

test('buys a plan paid in the browser and shows the new expiry on Home', async () => {
  await click('.plan-box__state');
  await shown('.login-view .confirm-button');
  await fill('.login-view input[name=account]', 'alice');
  await fill('.login-view input[name=password]', 'alice123');
  await click('.login-view .confirm-button');
  await atPath('/main');
  const before = (await control('GET', '/users/1001')).expire_time_v2;
  await planLineIs(before);

  await click('.main-view__item[data-tab="1"]');
  await atPath('/shop');
  await shown('[data-list=time] .shop-fragment__plan[data-product="101"]');
  await screenshot('installed-shop');
  await click('[data-list=time] .shop-fragment__plan[data-product="101"]');
  await shown('.pay-sheet .pay-sheet__pay');
  await screenshot('installed-shop-pay-sheet');
  await click('.pay-sheet__pay');
  await shown('.pay-method-sheet [data-pay-type=alipay]');
  await screenshot('installed-shop-pay-methods');
  await click('.pay-method-sheet [data-pay-type=alipay]');

  // The payment page opened in the system browser, and the client asks whether it was paid.
  const [visit] = await waitFor('the payment page in the browser', () => (browsed().length ? browsed() : null), 60000);
  assert.match(visit.address, /\/pages\/pay\?session=\d+-alipay$/);
  await shown('.common-white-dialog__confirm');
  await screenshot('installed-shop-finish');
  await control('POST', '/invoices/pay', {});
  await click('.common-white-dialog__confirm');
  await atPath('/main');

  const after = (await control('GET', '/users/1001')).expire_time_v2;
  assert.ok(after > before, 'the plan moved the expiry');
  await planLineIs(after);
  await screenshot('installed-shop-home-after');
});
