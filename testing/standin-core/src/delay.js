// One HTTP(S) request through an outbound; the delay is the time until the
// answer's status line arrives.
import tls from 'node:tls';

export class DelayTimeout extends Error {}

function statusLine(socket) {
  return new Promise((resolve, reject) => {
    let seen = '';
    socket.on('data', (chunk) => {
      seen += chunk.toString('latin1');
      if (seen.includes('\r\n')) {
        if (/^HTTP\/\d(\.\d)? \d{3}/.test(seen)) resolve();
        else reject(new Error('the answer is not HTTP'));
      }
    });
    socket.once('error', reject);
    socket.once('end', () => reject(new Error('connection closed before an answer')));
    // Dialers hand over a paused socket.
    socket.resume();
  });
}

export async function measureDelay(outbound, urlText, timeoutMs) {
  const url = new URL(urlText);
  if (url.protocol !== 'http:' && url.protocol !== 'https:') throw new Error(`unsupported url ${urlText}`);
  const secure = url.protocol === 'https:';
  const host = url.hostname.replace(/^\[(.*)\]$/, '$1');
  const port = Number(url.port || (secure ? 443 : 80));
  const controller = new AbortController();
  let socket;
  let timer;
  const started = performance.now();
  const attempt = (async () => {
    socket = await outbound.dial(host, port, controller.signal);
    if (controller.signal.aborted) {
      socket.destroy();
      throw new DelayTimeout('timeout');
    }
    if (secure) {
      socket = tls.connect({ socket, servername: host, ALPNProtocols: ['http/1.1'] });
    }
    const answered = statusLine(socket);
    socket.write(`GET ${url.pathname}${url.search} HTTP/1.1\r\nHost: ${url.host}\r\n` +
      'User-Agent: core-delay-test\r\nConnection: close\r\n\r\n');
    await answered;
    return Math.max(1, Math.round(performance.now() - started));
  })();
  const expiry = new Promise((_, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new DelayTimeout('timeout'));
    }, timeoutMs);
  });
  try {
    return await Promise.race([attempt, expiry]);
  } finally {
    clearTimeout(timer);
    attempt.catch(() => {});
    socket?.destroy();
  }
}
