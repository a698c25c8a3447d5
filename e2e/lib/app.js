// Starts the real client with a temporary home, connects to its page over the
// engine's remote-debugging port and ends it again. Every wait is bounded.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
const { chromium } = require('playwright-core');
const { connectPageDebugger } = require('./page-debugger');

const root = path.resolve(__dirname, '..', '..');
const buildDir = process.env.MORVANE_BUILD_DIR || path.join(root, 'build');
const executable = path.join(buildDir, 'bin', 'morvane');
// The installed client (./run's): the web UI packed in, the installation's data files beside it.
const installedExecutable = path.join(buildDir, 'app', 'morvane');
const pageUrl = 'morvane://app/index.html';
const pageOrigin = 'morvane://app/';
// Screenshots and other keepsakes of a run, beside the build they came from.
const artifacts = path.join(buildDir, 'e2e-artifacts');

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// What promise gives, or null once ms have passed first (the timer goes either way).
function within(promise, ms) {
  let timer;
  const limit = new Promise((resolve) => (timer = setTimeout(() => resolve(null), ms)));
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// The clients started and not yet stopped: a wait that times out keeps their state.
const liveApps = new Set();

function fileName(text) {
  return text.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '').slice(0, 80);
}

// A screenshot of every running client's page and its log, named for what was waited for.
async function keepEvidence(what) {
  fs.mkdirSync(artifacts, { recursive: true });
  const kept = [];
  let number = 0;
  for (const app of liveApps) {
    const base = path.join(artifacts, `timeout-${fileName(what)}${number++ ? `-${number}` : ''}`);
    fs.writeFileSync(`${base}-client.log`, app.logText());
    kept.push(`${base}-client.log`);
    if (app.page?.screenshot && !app.exited) {
      const shot = await app.page.screenshot({ path: `${base}.png`, timeout: 10000 }).then(() => true, () => false);
      if (shot) kept.push(`${base}.png`);
    }
  }
  return kept;
}

// The error of a wait that ran out: it names what it waited for and where its evidence is.
// `quiet` is for waits that may run out as a matter of course (a retry follows).
async function timedOut(what, quiet) {
  const kept = quiet ? [] : await keepEvidence(what);
  return new Error(`timed out waiting for ${what}${kept.length ? ` (kept: ${kept.join(', ')})` : ''}`);
}

async function waitFor(what, check, timeoutMs = 20000, stepMs = 100, { quiet = false } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw await timedOut(what, quiet);
    await sleep(stepMs);
  }
}

// Page waits that run out name their condition (or `what` among the options) and keep the
// evidence as waitFor does.
function nameThePagesWaits(page) {
  const wait = page.waitForFunction.bind(page);
  page.waitForFunction = async (fn, arg, options = {}) => {
    const { what, quiet, ...rest } = options;
    try {
      return await wait(fn, arg, rest);
    } catch (error) {
      if (error?.name !== 'TimeoutError') throw error;
      throw await timedOut(what ?? `the page: ${String(fn).replace(/\s+/g, ' ')}`, quiet);
    }
  };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Whether nothing listens on 127.0.0.1:port.
function portFree(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(false);
    });
    socket.once('error', () => resolve(true));
  });
}

// The single-instance port is machine-wide: a client started elsewhere (another
// checkout's tests) holds it for a while. Wait for it rather than meet that client.
async function waitForSingletonPort() {
  await waitFor('port 12345 to be free of other clients', () => portFree(12345), 180000, 250);
}

function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-e2e-'));
  return {
    home,
    dataDir: path.join(home, 'data', 'com.mrvn.clash'),
    cleanup: () => fs.rmSync(home, { recursive: true, force: true }),
  };
}

function environment(home, debugPort, extra = {}) {
  const env = {
    ...process.env,
    ...extra,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_RUNTIME_DIR: path.join(home, 'runtime'),
    QTWEBENGINE_REMOTE_DEBUGGING: String(debugPort),
  };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  if (process.getuid && process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  return env;
}

// Runs the client to its end (for starts expected to leave at once).
function runToEnd(home, timeoutMs = 15000) {
  return new Promise((resolve, reject) => {
    const child = spawn(executable, [], { env: environment(home, 0), stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error('the client did not end'));
    }, timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, stdout, stderr });
    });
  });
}

class App {
  // options.portHeld: the single-instance port is held on purpose by the test.
  // options.env: variables added to the client's environment.
  // options.installed: start the installed client (the web UI) instead of the shell's fixture page.
  // options.command: [program, ...arguments] that start the client (./run's script) instead of
  // the client itself; it runs in a process group of its own, as a terminal's job does.
  // options.startLimitMs: how long the client may take to open its page (default 20 s).
  // options.bareDebugger: connect to the page with a bare debugger connection (page.evaluate
  // only, nothing left in the page) instead of the test browser; attach() switches later.
  constructor(home, options = {}) {
    this.home = home;
    this.options = options;
    [this.executable, ...this.args] = options.command ?? [options.installed ? installedExecutable : executable];
    this.output = '';
    this.exited = null;
    this.nextCallbackId = 800001;
  }

  async start() {
    try {
      return await this.launch();
    } catch (error) {
      await this.stop();
      throw error;
    }
  }

  async launch() {
    if (!this.options.portHeld) await waitForSingletonPort();
    this.debugPort = await freePort();
    this.startedAt = Date.now();
    this.child = spawn(this.executable, this.args, {
      env: environment(this.home, this.debugPort, this.options.env),
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: Boolean(this.options.command),
    });
    liveApps.add(this);
    this.child.stdout.on('data', (d) => (this.output += d));
    this.child.stderr.on('data', (d) => (this.output += d));
    this.exit = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve((this.exited = { code, signal }))));
    await waitFor('the remote-debugging port', async () => {
      if (this.exited) throw new Error(`the client ended early: ${JSON.stringify(this.exited)}\n${this.output}`);
      try {
        const reply = await fetch(`http://127.0.0.1:${this.debugPort}/json/version`);
        return reply.ok;
      } catch {
        return false;
      }
    }, this.options.startLimitMs ?? 20000);
    return this.options.bareDebugger ? this.attachDebugger() : this.attach();
  }

  // Connects to the page with a bare debugger connection (lib/page-debugger.js): this.page then
  // has evaluate() only.
  async attachDebugger() {
    this.debugger = await waitFor('the page', () => connectPageDebugger(this.debugPort, pageOrigin));
    this.page = this.debugger;
    await waitFor('the page to be ready', () =>
      this.page.evaluate(() => document.readyState === 'complete' && typeof window.__MORVANE__ === 'object'),
    );
    return this;
  }

  // Ends the connection to the page, whichever it is.
  async detach() {
    this.debugger?.close();
    this.debugger = null;
    await this.browser?.close();
    this.browser = null;
  }

  // Connects to the page over the remote-debugging port (again, after an earlier connection ended).
  async attach() {
    await this.detach();
    this.browser = await chromium.connectOverCDP(`http://127.0.0.1:${this.debugPort}`, { noDefaults: true });
    // The web UI's router moves the address within the page's origin.
    this.page = await waitFor('the page', () =>
      this.browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith(pageOrigin)),
    );
    nameThePagesWaits(this.page);
    await this.page.waitForFunction(() => document.readyState === 'complete' && typeof window.__MORVANE__ === 'object', null, {
      timeout: 20000,
    });
    return this;
  }

  // Milliseconds from spawning the process to the page's load event.
  async pageReadyMs() {
    const loadEnd = await this.page.evaluate(() => performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd);
    return loadEnd - this.startedAt;
  }

  // The log files of this home and the process output together.
  // Runs one page command through window.__MORVANE__: {value} or {error}.
  invoke(command, args) {
    return this.page.evaluate(
      ([c, a]) => window.__MORVANE__.invoke(c, a).then((value) => ({ value }), (error) => ({ error })),
      [command, args],
    );
  }

  // Keeps a screenshot of the page as it stands, named for the screen it shows.
  async screenshot(name) {
    fs.mkdirSync(artifacts, { recursive: true });
    return this.page.screenshot({ path: path.join(artifacts, `${name}.png`) });
  }

  // Calls a native method as the page's bridge does and waits for its "js_callback":
  // {data} (data left out when the answer has none) or {error}. Ids far above the
  // page's own keep the page's bridge out of it.
  callNative(name, param, timeoutMs = 60000) {
    const callbackId = this.nextCallbackId++;
    const wrapper = JSON.stringify(param === undefined ? { callbackId, name } : { callbackId, name, param });
    return this.page.evaluate(
      ([id, text, limit]) =>
        new Promise((resolve) => {
          const api = window.__MORVANE__;
          const timer = setTimeout(() => resolve({ error: `no answer within ${limit} ms` }), limit);
          api.listen('js_callback', (payload) => {
            const message = JSON.parse(payload);
            if (message.callbackId !== id) return;
            clearTimeout(timer);
            const { callbackId: _, ...answer } = message;
            resolve(answer);
          });
          api.invoke('js_interface', { wrapper: text }).catch((error) => resolve({ commandError: String(error) }));
        }),
      [callbackId, wrapper, timeoutMs],
    );
  }

  logText() {
    let text = this.output;
    const walk = (dir) => {
      for (const entry of fs.existsSync(dir) ? fs.readdirSync(dir, { withFileTypes: true }) : []) {
        const full = path.join(dir, entry.name);
        if (entry.isDirectory() && entry.name !== 'webview') walk(full);
        else if (entry.isFile() && entry.name.endsWith('.log')) text += fs.readFileSync(full, 'utf8');
      }
    };
    walk(path.join(this.home, 'data'));
    return text;
  }

  async waitForExit(timeoutMs = 15000) {
    const result = await within(this.exit, timeoutMs);
    if (!result) throw await timedOut('the client to end', false);
    return result;
  }

  // Ends the client through its exit path (SIGTERM, as the end of a desktop session does: its
  // cores stop and the desktop proxy is put back), and kills it only when it has not ended
  // within limitMs. A job started with `command` is ended as a whole, every process of it.
  async stop(limitMs = 30000) {
    liveApps.delete(this);
    await this.detach().catch(() => {});
    if (!this.child) return;
    if (!this.exited) {
      this.signal('SIGTERM');
      if (!(await within(this.exit, limitMs))) {
        this.signal('SIGKILL');
        await this.exit;
      }
    }
    if (this.options.command && !(await this.groupEnded(limitMs))) {
      this.signal('SIGKILL');
      await this.groupEnded(5000);
    }
  }

  signal(name) {
    try {
      if (this.options.command) process.kill(-this.child.pid, name);
      else this.child.kill(name);
    } catch {
      // It has ended already.
    }
  }

  // Whether no process of the job's group is left, waiting up to limitMs.
  async groupEnded(limitMs) {
    const gone = () => {
      try {
        process.kill(-this.child.pid, 0);
        return false;
      } catch {
        return true;
      }
    };
    return waitFor('the job to end', gone, limitMs, 100, { quiet: true }).then(() => true, () => false);
  }
}

// X11 helpers: the window "main" as the display server sees it.
function mainWindowIds(onlyVisible) {
  const args = ['search', ...(onlyVisible ? ['--onlyvisible'] : []), '--name', '^Morvane$'];
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8' }).split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

function mainWindowVisible() {
  return mainWindowIds(true).length > 0;
}

// The client's windows on screen: the window "main" and any message it shows.
function clientWindowCount() {
  return mainWindowIds(true).length;
}

// What the window manager's close button sends.
function requestClose() {
  for (const id of mainWindowIds(true)) {
    execFileSync('/usr/bin/python3', [path.join(__dirname, 'close_window.py'), id]);
  }
}

// Closes the window the way a user does until it has left the screen: a close
// sent while a freshly shown window is still being mapped can be lost on a busy machine.
async function closeUntilHidden() {
  let asked = 0;
  await waitFor('the window to leave the screen', () => {
    if (!mainWindowVisible()) return true;
    if (Date.now() - asked > 1000) {
      requestClose();
      asked = Date.now();
    }
    return false;
  }, 15000);
}

// Puts another window over the window "main", as another program's window on top would; the
// returned function takes it away again.
async function coverMainWindow() {
  const [id] = mainWindowIds(true);
  if (!id) throw new Error('no visible window to cover');
  const cover = spawn('/usr/bin/python3', [path.join(__dirname, 'cover_window.py'), id], { stdio: ['pipe', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    cover.stdout.once('data', resolve);
    cover.once('exit', (code) => reject(new Error(`the covering window ended with ${code}`)));
  });
  return async () => {
    const ended = new Promise((resolve) => cover.once('exit', resolve));
    cover.stdin.end('\n');
    await ended;
  };
}

// The visible windows whose title begins with title (the window manager may add the program's name).
function windowsTitled(title) {
  const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${escaped}( |$)`], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean);
  } catch {
    return [];
  }
}

// Waits for the client's dialog titled title and answers it as a user does: gives it the keyboard
// and presses key (Return takes the suggested file or the default button, Escape cancels), again
// if it is still there a while later, until it has left the screen.
async function answerDialog(title, key = 'Return') {
  await waitFor(`the dialog "${title}"`, () => windowsTitled(title).length > 0, 30000);
  let pressed = 0;
  await waitFor(`the dialog "${title}" to be answered`, () => {
    const [id] = windowsTitled(title);
    if (!id) return true;
    if (Date.now() - pressed > 3000) {
      pressed = Date.now();
      try {
        execFileSync('xdotool', ['windowfocus', '--sync', id], { timeout: 5000 });
        execFileSync('xdotool', ['key', '--clearmodifiers', key], { timeout: 5000 });
      } catch {
        // Gone meanwhile, or not yet taking the keyboard: looked at again.
      }
    }
    return false;
  }, 30000);
}

function pressWithFocus(keys) {
  const [id] = mainWindowIds(true);
  if (!id) throw new Error('no visible window to focus');
  execFileSync('xdotool', ['windowfocus', '--sync', id]);
  execFileSync('xdotool', ['key', '--clearmodifiers', keys]);
}

module.exports = {
  App,
  makeHome,
  buildDir,
  environment,
  freePort,
  waitForSingletonPort,
  runToEnd,
  waitFor,
  sleep,
  within,
  mainWindowVisible,
  clientWindowCount,
  requestClose,
  closeUntilHidden,
  coverMainWindow,
  pressWithFocus,
  windowsTitled,
  answerDialog,
  artifacts,
  pageUrl,
  installedExecutable,
};
