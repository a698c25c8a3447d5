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

module.exports = { fill, click, go, settled };
