'use strict';
// Measures, in the real web view, the page-to-native-to-page round trip of an
// immediate native method (native::core::system::currentTimeMillis: a
// js_interface call until its js_callback arrives), beside the round trip of a
// page command the shell answers itself (app|version: the command channel
// alone), in the same page and interleaved: 40 batches of 50 calls of each,
// after a warm-up batch, timed per batch (the page's clock is coarse, a tenth
// of a millisecond). Prints JSON with the machine's load and the ratio of the two.
const os = require('node:os');
const { App, makeHome } = require('../lib/app');

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

function measureInPage() {
  return async () => {
    const api = window.__MORVANE__;
    const waiting = new Map();
    await api.listen('js_callback', (text) => {
      const { callbackId, data, error } = JSON.parse(text);
      waiting.get(callbackId)?.({ data, error });
    });
    let nextId = 500000;
    let failure = null;
    const bridgeCall = async () => {
      const id = nextId++;
      const answered = new Promise((resolve) => waiting.set(id, resolve));
      await api.invoke('js_interface', {
        wrapper: JSON.stringify({ callbackId: id, name: 'native::core::system::currentTimeMillis' }),
      });
      const answer = await answered;
      waiting.delete(id);
      if (typeof answer.data !== 'number') failure = failure ?? `no time in the answer: ${JSON.stringify(answer)}`;
    };
    const channelCall = () => api.invoke('app|version');
    // Milliseconds per call over one batch.
    const batch = async (call) => {
      const start = performance.now();
      for (let i = 0; i < 50; i++) await call();
      return (performance.now() - start) / 50;
    };
    await batch(bridgeCall);
    await batch(channelCall);
    const bridge = [];
    const channel = [];
    for (let round = 0; round < 40; round++) {
      bridge.push(await batch(bridgeCall));
      channel.push(await batch(channelCall));
    }
    return { bridge, channel, failure };
  };
}

const summary = (perCall) => {
  const sorted = [...perCall].sort((a, b) => a - b);
  return {
    calls: sorted.length * 50,
    medianMsPerCall: +percentile(sorted, 50).toFixed(4),
    worstBatchMsPerCall: +sorted[sorted.length - 1].toFixed(4),
  };
};

async function main() {
  const home = makeHome();
  const loadBefore = os.loadavg()[0];
  const app = await new App(home.home).start();
  let measured;
  try {
    measured = await app.page.evaluate(measureInPage());
  } finally {
    await app.stop();
    home.cleanup();
  }
  if (measured.failure) throw new Error(measured.failure);
  const bridge = summary(measured.bridge);
  const channel = summary(measured.channel);
  const loadAfter = os.loadavg()[0];
  console.log(
    JSON.stringify(
      {
        immediateMethodRoundTrip: bridge,
        shellCommandRoundTrip: channel,
        medianOverShellCommand: +(bridge.medianMsPerCall / channel.medianMsPerCall).toFixed(2),
        loadAverage1m: { before: +loadBefore.toFixed(1), after: +loadAfter.toFixed(1) },
        ...(Math.max(loadBefore, loadAfter) > 2 ? { note: 'load over 2 while measured: the figures are disturbed' } : {}),
        cores: os.cpus().length,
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
