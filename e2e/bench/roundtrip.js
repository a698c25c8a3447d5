'use strict';
// Measures, in the real web view, the page-to-native-to-page round trip (a
// js_interface call until its js_callback arrives; 1,000 calls). Prints JSON.
const { App, makeHome } = require('../lib/app');

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

// The round trips of 1,100 calls, the first 100 left out as warm-up.
function measureInPage() {
  return async () => {
    const api = window.__MORVANE__;
    const waiting = new Map();
    await api.listen('js_callback', (text) => {
      const { callbackId } = JSON.parse(text);
      waiting.get(callbackId)?.();
    });
    const times = [];
    for (let i = 0; i < 1100; i++) {
      const id = 500000 + i;
      const start = performance.now();
      const answered = new Promise((resolve) => waiting.set(id, resolve));
      await api.invoke('js_interface', { wrapper: JSON.stringify({ callbackId: id, name: 'native::bench::roundTrip' }) });
      await answered;
      if (i >= 100) times.push(performance.now() - start);
    }
    return times;
  };
}

async function main() {
  const home = makeHome();
  const app = await new App(home.home).start();
  let roundTrip;
  try {
    roundTrip = await app.page.evaluate(measureInPage());
  } finally {
    await app.stop();
    home.cleanup();
  }
  const sorted = [...roundTrip].sort((a, b) => a - b);
  console.log(
    JSON.stringify(
      {
        roundTripCalls: sorted.length,
        roundTripMedianMs: +percentile(sorted, 50).toFixed(3),
        roundTripP99Ms: +percentile(sorted, 99).toFixed(3),
      },
      null,
      2,
    ),
  );
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
