'use strict';
// The user's corner of the installed client (./run's) against the fake service, reached by
// tapping as a user would: the Mine tab with its unread badge, the messages, the wallet and its
// balance details.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSignedIn } = require('../lib/signed-in');
const { click, settled } = require('../lib/page-input');

let session;
let app;

const waitInPage = (fn, arg) => app.page.waitForFunction(fn, arg, { timeout: 30000 });
const text = (selector) => app.page.evaluate((s) => document.querySelector(s)?.innerText.trim(), selector);

before(async () => {
  // A notice that stays in the strip: no pop-up over the screens this file keeps.
  const notices = [{ title: 'Notice', content: '<p>Quiet.</p>', notify_time: Date.UTC(2026, 0, 1), popup: false }];
  session = await startSignedIn({ world: { notices } });
  app = session.app;
});

after(async () => {
  await session?.stop();
});

test('the Mine tab counts the unread messages, and reading them clears the count', async () => {
  await click(app.page, '[data-tab="3"]');
  await waitInPage(() => document.querySelector('.mine-fragment__title')?.innerText === 'alice@example.com');
  await waitInPage(() => document.querySelector('.mine-fragment__messages .van-badge')?.innerText.trim() === '2');
  assert.equal(await text('[data-tab="3"] .van-badge'), '2');
  await settled(app.page);
  await app.screenshot('installed-mine');

  await click(app.page, '[data-action="messages"]');
  await waitInPage(() => document.querySelectorAll('.message-view__row').length === 3);
  await settled(app.page);
  await app.screenshot('installed-messages');
  await click(app.page, '.common-nav__back');
  await waitInPage(() => location.pathname === '/main');
  await waitInPage(() => !document.querySelector('.mine-fragment__messages .van-badge'));
  assert.equal(await text('[data-tab="3"] .van-badge'), undefined);
});

test('the wallet shows the balance and its details, reached from the Mine tab', async () => {
  await click(app.page, '[data-entry="mine_wallet"]');
  await waitInPage(() => document.querySelector('.wallet-view__balance')?.innerText.includes('50.00'));
  await settled(app.page);
  await app.screenshot('installed-wallet');

  await click(app.page, '.common-nav__right [data-action="detail"]');
  await waitInPage(() => document.querySelectorAll('.balance-detail-view__row').length === 20);
  await settled(app.page);
  await app.screenshot('installed-balance-detail');
  assert.equal(await text('.balance-detail-view__amount'), '-2.00');

  // The long list scrolls without a desktop scrollbar, and at its end the title bar is still there.
  const scroller = () =>
    app.page.evaluate(() => {
      const page = document.querySelector('.balance-detail-view');
      const nav = page.querySelector('.common-nav').getBoundingClientRect();
      return { overflows: page.scrollHeight > page.clientHeight, scrollbar: page.offsetWidth - page.clientWidth, navTop: nav.top - page.getBoundingClientRect().top };
    });
  assert.deepEqual(await scroller(), { overflows: true, scrollbar: 0, navTop: 0 });
  await app.page.evaluate(() => [...document.querySelectorAll('.balance-detail-view__row')].at(-1).scrollIntoView());
  await waitInPage(() => document.querySelector('.balance-detail-view').scrollTop > 0);
  assert.equal((await scroller()).navTop, 0);
  await app.screenshot('installed-balance-detail-end');
});
