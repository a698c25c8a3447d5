// A client of this machine holds the single-instance port. Asking it whether it runs is what a
// second start of the client does, and it shows the running client's window as it answers.
import http from 'node:http';

const singletonAddress = 'http://127.0.0.1:12345/singleton/exist';

/** Whether a client answered (its window is shown then). Nobody there, or another program, is no. */
export function showRunningClient({ timeoutMs = 10000 } = {}) {
  return new Promise((resolve) => {
    const request = http.get(singletonAddress, { timeout: timeoutMs }, (reply) => {
      let body = '';
      reply.setEncoding('utf8');
      reply.on('data', (chunk) => (body += chunk));
      reply.on('end', () => resolve(body === 'ok'));
      reply.on('error', () => resolve(false));
    });
    request.on('timeout', () => request.destroy());
    request.on('error', () => resolve(false));
  });
}

/** Ends the process, saying why, when a client runs already (its window is shown then). */
export async function endIfClientRuns() {
  if (!(await showRunningClient())) return;
  console.log('run: a client is running already: its window is shown, and nothing was built, started or changed. ' +
    'To start a new build, quit that client first ("Quit" in its tray menu, or Ctrl+Q in its window).');
  process.exit(0);
}
