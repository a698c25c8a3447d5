import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { displayProblem, displaySockets } from './display.mjs';

describe('the sockets of a display', () => {
  const cases = [
    { env: { DISPLAY: ':0' }, x11: [{ path: '/tmp/.X11-unix/X0' }, { path: '\0/tmp/.X11-unix/X0' }] },
    { env: { DISPLAY: 'unix:12.1' }, x11: [{ path: '/tmp/.X11-unix/X12' }, { path: '\0/tmp/.X11-unix/X12' }] },
    { env: { DISPLAY: 'localhost:10.0' }, x11: [{ host: 'localhost', port: 6010 }] },
    { env: { DISPLAY: '/private/tmp/launch-x/org.xquartz:0' }, x11: null },
    { env: { WAYLAND_DISPLAY: 'wayland-0', XDG_RUNTIME_DIR: '/run/user/1000' }, wayland: [{ path: '/run/user/1000/wayland-0' }] },
    { env: { WAYLAND_DISPLAY: '/tmp/w-1' }, wayland: [{ path: '/tmp/w-1' }] },
    { env: { WAYLAND_DISPLAY: 'wayland-0' }, wayland: null },
  ];
  for (const { env, x11 = [], wayland = [] } of cases) {
    it(JSON.stringify(env), () => assert.deepEqual(displaySockets(env), { x11, wayland }));
  }
});

describe('whether the window can open', () => {
  const folder = mkdtempSync(join(tmpdir(), 'display-test-'));
  after(() => rmSync(folder, { recursive: true, force: true }));

  it('says that no display is named', async () => {
    assert.match(await displayProblem({}), /^run: there is no display .*neither DISPLAY nor WAYLAND_DISPLAY is set.*xvfb-run -a \.\/run$/);
  });

  it('says which display does not answer, and is content with one that does', async () => {
    const env = { DISPLAY: 'localhost:1', WAYLAND_DISPLAY: join(folder, 'wayland-9') };
    assert.match(await displayProblem(env), /^run: the display DISPLAY=localhost:1 and WAYLAND_DISPLAY=\S+wayland-9 does not answer/);
    const server = net.createServer().listen(env.WAYLAND_DISPLAY);
    await new Promise((resolve) => server.once('listening', resolve));
    try {
      assert.equal(await displayProblem(env), undefined);
    } finally {
      server.close();
    }
  });

  it('leaves a platform chosen on purpose alone', async () => {
    assert.equal(await displayProblem({ QT_QPA_PLATFORM: 'offscreen' }), undefined);
  });
});
