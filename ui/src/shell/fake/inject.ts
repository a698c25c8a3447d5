// Page tests load this (bundled as one script) before the page: it puts the fake in place of the
// native shell and leaves it on window.__MORVANE_FAKE__ for the test to drive.
import { addStartupNatives, FakePageApi } from './index'

declare global {
  interface Window {
    __MORVANE_FAKE__?: FakePageApi
  }
}

const fake = addStartupNatives(new FakePageApi())
window.__MORVANE_FAKE__ = fake
window.__MORVANE__ = fake
