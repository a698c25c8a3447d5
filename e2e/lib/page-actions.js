'use strict';
// The installed client's engine is older than Playwright's own input checks: the page types and
// clicks itself.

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

module.exports = { fill, click };
