'use strict';
// The tray as a user meets it: a tray host from the distribution, the client's
// icon in it, the menu built from what the page reports, its items reaching the
// page, and the window kept in its place while it comes and goes.
const { test, before, after, describe } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { App, makeHome, runToEnd, waitFor, sleep, mainWindowVisible, closeUntilHidden, buildDir } = require('../lib/app');
const tray = require('../lib/tray');

const servers = {
  labels: [
    {
      code: 'JP',
      name: 'Japan',
      filters: [{ id: 1, name: 'all', nodes: [
        { displayName: 'Tokyo 01', name: 'jp1', status: 2 },
        { displayName: 'R&D_Lab 02', name: 'jp2', status: 0 },
      ] }],
    },
    { code: 'HK', name: 'Hong Kong', filters: [{ id: 1, name: 'all', nodes: [{ displayName: 'HK 01', name: 'hk1', status: 2 }] }] },
  ],
};

// Plays the page's side: answers the tray's queries and keeps every call the native side makes.
async function actAsPage(app) {
  await app.page.evaluate((list) => {
    const api = window.__MORVANE__;
    window.__pageCalls = [];
    const answers = {
      'app::clash::state::isClashStarted': false,
      'app::clash::feat::getMode': 'rule',
      'app::server::getServers': JSON.stringify(list),
      'app::server::getActiveServer': undefined,
      'app::clash::getEnableTun': false,
      'app::core::getNodeDelay': 88,
    };
    api.listen('native_interface', (text) => {
      const call = JSON.parse(text);
      window.__pageCalls.push({ name: call.name, param: call.param });
      if (!(call.name in answers)) return;
      const value = answers[call.name];
      const reply = value === undefined ? { callbackId: call.callbackId } : { callbackId: call.callbackId, data: value };
      api.invoke('native_callback', { wrapper: JSON.stringify(reply) });
    });
  }, servers);
}

function pageCalls(app) {
  return app.page.evaluate(() => window.__pageCalls);
}

// Waits for the next call the page receives after `seen` calls.
async function nextCall(app, seen) {
  return waitFor('a call reaching the page', async () => (await pageCalls(app))[seen], 10000);
}

function created(app, callbackId) {
  return app.invoke('js_interface', { wrapper: JSON.stringify({ callbackId, name: 'native::event::app::created' }) });
}

describe('with a tray host', () => {
  let home;
  let host;
  let app;
  let icon;

  before(async () => {
    home = makeHome();
    host = await tray.startTrayHost();
    app = await new App(home.home).start();
    await waitFor('the window on screen', () => tray.mainWindow(), 20000);
    await actAsPage(app);
    assert.deepEqual(await created(app, 1), { value: null });
    // The server list built the menu, which asks for every node's delay.
    await waitFor('the delay queries', async () => (await pageCalls(app)).filter((c) => c.name === 'app::core::getNodeDelay').length === 3);
    icon = await waitFor('the icon in the tray', () => tray.trayIcon(), 10000);
  });

  after(async () => {
    await app?.stop();
    await host?.stop();
    home?.cleanup();
  });

  test('the icon is embedded in the tray and shows the installation image', () => {
    assert.ok(fs.existsSync(path.join(buildDir, 'bin', 'icons', 'icon.png')));
    const picture = tray.readScreenshot(tray.screenshot('tray-icon.png', icon));
    let blue = 0;
    for (let py = 0; py < picture.height; py++) {
      for (let px = 0; px < picture.width; px++) {
        const [r, g, b] = picture.rgb(px, py);
        if (b > 170 && r < 110 && g > 60 && g < 160) blue++;
      }
    }
    assert.ok(blue > picture.width * picture.height * 0.2, `${blue} blue pixels of ${picture.width * picture.height}`);
    assert.equal(app.logText().includes('no system tray'), false);
  });

  test('the menu\'s items reach the page in their order', async () => {
    const menu = await tray.openMenu(icon);
    tray.screenshot('tray-menu.png', { x: Math.max(0, menu.x - 420), y: 0, width: Math.min(menu.width + 420, 1280 - Math.max(0, menu.x - 420)), height: menu.y + menu.height + 8 });
    // The server submenu with its labels and the first label's nodes.
    execFileSync('xdotool', ['key', '--delay', '80', 'Down', 'Down', 'Down', 'Down', 'Down', 'Right', 'Right']);
    await sleep(500);
    tray.screenshot('tray-menu-servers.png', { x: 0, y: 0, width: 1280, height: menu.y + menu.height + 8 });
    await tray.closeMenus();

    const cases = [
      { position: 3, call: { name: 'app::clash::feat::setMode', param: 'rule' } },
      { position: 4, call: { name: 'app::clash::feat::setMode', param: 'global' } },
      { position: 2, call: { name: 'app::clash::state::startClash', param: null } },
      { position: 6, call: { name: 'app::core::delayTestAll', param: null } },
      { position: 7, call: { name: 'app::clash::setEnableTun', param: true } },
      {
        position: 5,
        keys: ['Right', 'Right'],
        call: {
          name: 'app::server::activeServer',
          param: JSON.stringify({ node: { nationName: null, displayName: 'Tokyo 01', name: 'jp1', status: 2, delay: null }, labelCode: 'JP' }),
        },
      },
    ];
    for (const c of cases) {
      const seen = (await pageCalls(app)).length;
      await tray.pickFromMenu(icon, c.position, ...(c.keys ?? []));
      assert.deepEqual(await nextCall(app, seen), c.call);
      await tray.closeMenus();
    }
  });

  test('a list of thousands of servers is cut into pages that fit the screen, hostile names kept in their place', async () => {
    const hostile = { displayName: '\u202eevil 01', name: 'evil', status: 2 };
    const long = { displayName: 'L'.repeat(10000), name: 'long', status: 2 };
    const nodes = [hostile, long];
    for (let i = 3; i <= 2000; i++) nodes.push({ displayName: `Node ${String(i).padStart(4, '0')}`, name: `n${i}`, status: 2 });
    const big = { labels: [{ code: 'ALL', name: 'All', filters: [{ id: 1, name: 'all', nodes }] }] };
    const asked = (await pageCalls(app)).filter((c) => c.name === 'app::core::getNodeDelay').length;
    const changed = await app.invoke('js_interface', {
      wrapper: JSON.stringify({ callbackId: 2, name: 'native::event::server::changed', param: JSON.stringify(big) }),
    });
    assert.deepEqual(changed, { value: null });
    await waitFor('every node\'s delay asked for', async () =>
      (await pageCalls(app)).filter((c) => c.name === 'app::core::getNodeDelay').length === asked + nodes.length, 60000);

    // Servers, then into the first page (of pages, as deep as the screen's rows make them) down to its first node.
    await tray.openMenu(icon);
    execFileSync('xdotool', ['key', '--delay', '150', 'Down', 'Down', 'Down', 'Down', 'Down']);
    let menus = tray.menuWindows();
    for (;;) {
      execFileSync('xdotool', ['key', 'Right']);
      const opened = await waitFor('a deeper menu', () => (tray.menuWindows().length > menus.length ? tray.menuWindows() : null), 3000)
        .catch(() => null);
      if (!opened) break;
      menus = opened;
    }
    // The main menu, the server list, and at least one page between it and the nodes.
    assert.ok(menus.length >= 3, `${menus.length} menus open`);
    tray.screenshot('tray-menu-pages.png');
    for (const menu of menus) {
      assert.ok(menu.x >= 0 && menu.y >= 0 && menu.x + menu.width <= 1280 && menu.y + menu.height <= 1024,
        `a menu off the screen: ${JSON.stringify(menu)}`);
    }
    // The long name is cut: its page is no wider than a short-named one would be by much.
    const page = menus.reduce((a, b) => (b.x < a.x ? b : a));
    assert.ok(page.width < 500, `the page with the long name is ${page.width} px wide`);
    const seen = (await pageCalls(app)).length;
    execFileSync('xdotool', ['key', 'Return']);
    assert.deepEqual(await nextCall(app, seen), {
      name: 'app::server::activeServer',
      param: JSON.stringify({ node: { nationName: null, displayName: hostile.displayName, name: 'evil', status: 2, delay: null }, labelCode: 'ALL' }),
    });
    await tray.closeMenus();

    // The small list again for the tests after this one.
    const back = await app.invoke('js_interface', {
      wrapper: JSON.stringify({ callbackId: 3, name: 'native::event::server::changed', param: JSON.stringify(servers) }),
    });
    assert.deepEqual(back, { value: null });
  });

  test('auto launch writes the autostart entry with the application icon and checks the item', async () => {
    await tray.pickFromMenu(icon, 8);
    const entry = path.join(home.home, 'config', 'autostart', 'morvane.desktop');
    await waitFor('the autostart entry', () => fs.existsSync(entry), 10000);
    assert.match(fs.readFileSync(entry, 'utf8'), new RegExp(`\\nIcon=${path.join(buildDir, 'bin', 'icons', 'icon.png').replace(/[.]/g, '\\.')}\\n`));
    await tray.closeMenus();
  });

  test('closing and reopening the window keeps its place', async () => {
    const window = tray.mainWindow();
    execFileSync('xdotool', ['windowmove', window.id, '210', '140']);
    await waitFor('the window moved', () => tray.mainWindow()?.x === 210, 5000);
    await closeUntilHidden();
    const settings = fs.readFileSync(path.join(home.dataDir, 'data', 'setting.yaml'), 'utf8');
    assert.match(settings, /window_position:\n {2}x: 210\.0\n {2}y: 140\.0\n/);

    tray.click(icon, 1);
    const back = await waitFor('the window back on screen', () => tray.mainWindow(), 10000);
    assert.deepEqual([back.x, back.y], [210, 140]);
    tray.screenshot('tray-window-back.png');

    // "Dashboard" brings it back too.
    await closeUntilHidden();
    await tray.pickFromMenu(icon, 1);
    const again = await waitFor('the window on screen again', () => tray.mainWindow(), 10000);
    assert.deepEqual([again.x, again.y], [210, 140]);
  });

  test('quit ends the client with 0 and a restart shows the window in the middle of the screen', async () => {
    await tray.pickFromMenu(icon, 10);
    assert.deepEqual(await app.waitForExit(), { code: 0, signal: null });
    assert.match(app.logText(), /\[app::utils::app\] - app clean_and_exit/);

    app = await new App(home.home).start();
    const window = await waitFor('the window on screen', () => tray.mainWindow(), 20000);
    // Centred on the 1280 x 1024 screen, not where it was left (210, 140); a frame may shift it a little.
    const middle = [window.x + window.width / 2, window.y + window.height / 2];
    assert.ok(Math.abs(middle[0] - 640) <= 16 && Math.abs(middle[1] - 512) <= 32, JSON.stringify(window));
  });
});

describe('without a tray host', () => {
  test('the missing host is logged once, and a second start shows the hidden window', async () => {
    const home = makeHome();
    let app;
    try {
      app = await new App(home.home).start();
      await waitFor('the window on screen', () => mainWindowVisible(), 20000);
      await closeUntilHidden();
      const second = await runToEnd(home.home);
      assert.equal(second.stdout, 'app exists\n');
      await waitFor('the window back on screen', () => mainWindowVisible(), 10000);
      assert.equal(app.exited, null);
      const missing = app.logText().match(/no system tray on this desktop/g) ?? [];
      assert.equal(missing.length, 1);
    } finally {
      await app?.stop();
      home.cleanup();
    }
  });
});
