// Whether the client will find a display to open its window on. Without one the toolkit aborts
// with advice to reinstall, which misleads; ./run says what is missing before it builds anything.
import net from 'node:net';
import { isAbsolute, join } from 'node:path';

/**
 * The sockets a display of the environment listens on, as lists of net.connect options:
 * {x11: [...]} and {wayland: [...]}, an empty list where the variable is unset, and null where
 * its form is not one read here (it is then taken to work).
 */
export function displaySockets(env) {
  return { x11: x11Sockets(env.DISPLAY), wayland: waylandSockets(env.WAYLAND_DISPLAY, env.XDG_RUNTIME_DIR) };
}

function x11Sockets(display) {
  if (!display) return [];
  const found = display.match(/^([^:/]*):(\d+)(?:\.\d+)?$/);
  if (!found) return null;
  const [, host, number] = found;
  if (host === '' || host === 'unix') {
    // The server's socket file, and the same name in the abstract namespace (it may be reachable
    // when the file is not shared with this process).
    const path = `/tmp/.X11-unix/X${number}`;
    return [{ path }, { path: `\0${path}` }];
  }
  return [{ host, port: 6000 + Number(number) }];
}

function waylandSockets(name, runtimeDir) {
  if (!name) return [];
  if (isAbsolute(name)) return [{ path: name }];
  return runtimeDir ? [{ path: join(runtimeDir, name) }] : null;
}

function answers(options, timeoutMs) {
  return new Promise((resolve) => {
    const socket = net.connect(options);
    const done = (result) => {
      socket.destroy();
      resolve(result);
    };
    socket.setTimeout(timeoutMs, () => done(false));
    socket.once('connect', () => done(true));
    socket.once('error', () => done(false));
  });
}

const advice = 'Start ./run in a desktop session, or on a virtual display: xvfb-run -a ./run';

/** Why the client could not open its window in this environment, or undefined when it can. */
export async function displayProblem(env = process.env, { timeoutMs = 3000 } = {}) {
  // A platform chosen on purpose (offscreen, a VNC server, ...) is the user's to know.
  if (env.QT_QPA_PLATFORM) return undefined;
  const { x11, wayland } = displaySockets(env);
  if (x11 === null || wayland === null) return undefined;
  if (x11.length === 0 && wayland.length === 0) {
    return `run: there is no display to open the client's window on (neither DISPLAY nor WAYLAND_DISPLAY is set). ${advice}`;
  }
  for (const socket of [...x11, ...wayland]) {
    if (await answers(socket, timeoutMs)) return undefined;
  }
  const named = [env.DISPLAY && `DISPLAY=${env.DISPLAY}`, env.WAYLAND_DISPLAY && `WAYLAND_DISPLAY=${env.WAYLAND_DISPLAY}`].filter(Boolean);
  return `run: the display ${named.join(' and ')} does not answer, so the client could not open its window. ${advice}`;
}
