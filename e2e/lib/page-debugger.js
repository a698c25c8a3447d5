// A bare debugger connection to one page: it runs functions in the page and does nothing else.
// It enables no debugger domain and leaves no script in the page, where the test browser's
// connection leaves its helper scripts in the page's script heap for as long as the page runs
// (about 4 MB more for a bare page): what measures the page as a user has it connects this way.
'use strict';
const WebSocket = require('ws');

// The page whose address begins with urlPrefix, once the engine lists it; null before.
async function connectPageDebugger(debugPort, urlPrefix = '') {
  const targets = await fetch(`http://127.0.0.1:${debugPort}/json/list`).then((r) => r.json(), () => []);
  const target = targets.find((t) => t.type === 'page' && t.url.startsWith(urlPrefix));
  if (!target) return null;
  const socket = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false });
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  });
  const waiting = new Map();
  let nextId = 1;
  socket.on('message', (data) => {
    const message = JSON.parse(data);
    const answer = waiting.get(message.id);
    if (!answer) return;
    waiting.delete(message.id);
    if (message.error) answer.reject(new Error(message.error.message));
    else answer.resolve(message.result);
  });
  socket.on('close', () => {
    for (const answer of waiting.values()) answer.reject(new Error('the page debugger connection closed'));
    waiting.clear();
  });
  const send = (method, params) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, { resolve, reject });
      socket.send(JSON.stringify({ id, method, params }));
    });
  return {
    // As the test browser's page.evaluate: fn runs in the page with arg (JSON), its result comes back.
    async evaluate(fn, arg) {
      const expression = `(${fn})(${arg === undefined ? '' : JSON.stringify(arg)})`;
      const { result, exceptionDetails } = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
      return result.value;
    },
    close() {
      socket.close();
    },
  };
}

module.exports = { connectPageDebugger };
