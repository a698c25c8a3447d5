// The desktop's tray as a user meets it: a tray host from the distribution, the
// client's icon inside it, its menu opened with the mouse and walked with the
// keyboard, and pictures of the screen. Needs an X display (xvfb-run).
'use strict';
const { spawn } = require('node:child_process');
const { execFileSync } = require('./command');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { waitFor, sleep, within, artifacts } = require('./app');

function x(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

// A freedesktop (XEmbed) system tray in a panel at the top right of the screen.
async function startTrayHost() {
  const host = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '200',
    '--heighttype', 'pixel', '--height', '32', '--transparent', 'false', '--tint', '0x333333', '--SetDockType', 'false'], {
    stdio: 'ignore',
  });
  const ended = new Promise((resolve) => host.on('exit', () => resolve(true)));
  await waitFor('the tray host', () => x('xdotool', ['search', '--onlyvisible', '--name', '^panel$']).trim() !== '');
  return {
    async stop() {
      host.kill('SIGTERM');
      if (await within(ended, 5000)) return;
      host.kill('SIGKILL');
      await ended;
    },
  };
}

// The client's windows on screen, from the display's window tree (xdotool's
// search misses override-redirect menus and windows inside other programs'):
// {id, x, y, width, height, nested}, nested being inside another program's window.
function clientWindows() {
  const windows = [];
  for (const line of x('xwininfo', ['-root', '-tree']).split('\n')) {
    const found = /^(\s+)(0x[0-9a-f]+) "Morvane": .*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)$/.exec(line);
    if (!found) continue;
    const [, indent, id, width, height, left, top] = found;
    if (!/Map State: IsViewable/.test(x('xwininfo', ['-id', id]))) continue;
    windows.push({ id, width: +width, height: +height, x: +left, y: +top, nested: indent.length > 5 });
  }
  return windows;
}

function isIcon(w) {
  return w.nested && w.width >= 16 && w.width <= 64 && w.height >= 16 && w.height <= 64;
}

// The client's icon is the small window the tray host embedded.
function trayIcon() {
  return clientWindows().find(isIcon);
}

function isMainWindow(w) {
  return !w.nested && w.height >= 600;
}

function mainWindow() {
  return clientWindows().find(isMainWindow);
}

// Menus and submenus: whatever else of the client is on screen.
function menuWindows() {
  return clientWindows().filter((w) => !w.nested && !isMainWindow(w) && w.width > 1);
}

function click(window, button) {
  const cx = window.x + Math.floor(window.width / 2);
  const cy = window.y + Math.floor(window.height / 2);
  execFileSync('xdotool', ['mousemove', String(cx), String(cy), 'click', String(button)]);
}

// Right click on the icon; resolves with the menu's window once it is on screen.
// A press on the icon just after a menu closed is taken as the press that
// closed it and is dropped, so the click is repeated until the menu shows.
async function openMenu(icon) {
  for (let attempt = 1; ; attempt++) {
    click(icon, 3);
    try {
      return await waitFor('the tray menu', () => menuWindows()[0], 3000, 100, { quiet: attempt < 4 });
    } catch (error) {
      if (attempt === 4) throw error;
    }
  }
}

// Opens the menu and picks the entry at a position (1 = first, counting
// items and submenus, not separators), with keys after it such as "Right".
async function pickFromMenu(icon, position, ...then) {
  await openMenu(icon);
  execFileSync('xdotool', ['key', '--delay', '50', ...Array(position).fill('Down'), ...then, 'Return']);
}

async function closeMenus() {
  for (let i = 0; i < 3 && menuWindows().length > 0; i++) {
    execFileSync('xdotool', ['key', 'Escape']);
    await sleep(200);
  }
  await waitFor('the menus to close', () => menuWindows().length === 0, 5000);
}

// Saves a picture of the screen, or of one rectangle of it, under the run's artifacts.
function screenshot(name, area) {
  fs.mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, name);
  const rect = area ? [area.x, area.y, area.width, area.height].map(String) : [];
  execFileSync('/usr/bin/python3', [path.join(__dirname, 'screenshot.py'), file, ...rect]);
  return file;
}

// The pixels of a picture written by screenshot(): {width, height, rgb(x, y)}.
function readScreenshot(file) {
  const bytes = fs.readFileSync(file);
  let offset = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const kind = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (kind === 'IHDR') [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
    if (kind === 'IDAT') data.push(body);
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  // Every row starts with filter type 0 and holds three bytes a pixel.
  const rgb = (px, py) => {
    const at = py * (width * 3 + 1) + 1 + px * 3;
    return [raw[at], raw[at + 1], raw[at + 2]];
  };
  return { width, height, rgb };
}

module.exports = { startTrayHost, trayIcon, mainWindow, menuWindows, click, openMenu, pickFromMenu, closeMenus, screenshot, readScreenshot };
