'use strict';
// Input to the installed client's page. Its engine is older than Playwright's own input checks,
// so the page types, clicks and navigates itself.

function fill(page, selector, value) {
  return page.evaluate(([s, v]) => {
    const input = document.querySelector(s);
    input.value = v;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, [selector, value]);
}

function click(page, selector) {
  return page.evaluate((s) => document.querySelector(s).click(), selector);
}

// Navigation as another page of the client does it.
function go(page, to) {
  return page.evaluate((p) => document.querySelector('#app').__vue_app__.config.globalProperties.$router.push(p), to);
}

// Waits for the page's slide-in to end, so a screenshot shows the page alone.
function settled(page) {
  return page.waitForFunction(() => !document.querySelector('[class*="page-push-"], [class*="page-pop-"]'), null, { timeout: 20000 });
}

// First start: the statement dialog is confirmed and the main screen opens.
async function passStatement(page) {
  await page.waitForFunction(() => document.querySelector('.common-white-dialog__confirm'), null, { timeout: 60000 });
  await click(page, '.common-white-dialog__confirm');
  await page.waitForFunction(() => location.pathname === '/main', null, { timeout: 60000 });
}

// Signs in by password through the sign-in page and waits for the main screen.
async function signIn(page, account, password) {
  await go(page, '/login');
  await page.waitForFunction(() => document.querySelector('.login-view .confirm-button'), null, { timeout: 30000 });
  await settled(page);
  await fill(page, '.login-view input[name=account]', account);
  await fill(page, '.login-view input[name=password]', password);
  await click(page, '.login-view .confirm-button');
  await page.waitForFunction(() => location.pathname === '/main', null, { timeout: 30000 });
  await page.waitForFunction(() => localStorage.getItem('data_center_self_user_info') !== null, null, { timeout: 30000 });
}

// Confirms the notices that pop up one after another, until none comes within a few seconds.
async function dismissNotices(page) {
  for (let shown = 0; shown < 10; shown++) {
    const dialog = await page
      .waitForFunction(() => document.querySelector('.notice-dialog__confirm'), null, { timeout: 3000, quiet: true })
      .then(() => true, () => false);
    if (!dialog) return;
    await click(page, '.notice-dialog__confirm');
    await page
      .waitForFunction(() => !document.querySelector('.notice-dialog__confirm'), null, { timeout: 10000, quiet: true })
      .catch(() => {});
  }
}

module.exports = { fill, click, go, settled, passStatement, signIn, dismissNotices };
