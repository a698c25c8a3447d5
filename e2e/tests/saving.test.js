'use strict';
// Pictures saved where the user chooses, by the installed client (./run's) against the fake
// service: the invitation poster, the QR code of a payment and the service's own QR picture land in
// the home folder the save dialog offers (the test takes each dialog's suggestion on the screen).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const jpeg = require('jpeg-js');
const jsQR = require('jsqr');
const { startSignedIn } = require('../lib/signed-in');
const { waitFor, answerDialog } = require('../lib/app');
const { click, settled } = require('../lib/page-input');

let session;
let app;

const waitInPage = (fn, arg) => app.page.waitForFunction(fn, arg, { timeout: 30000 });
const toastShown = (text) =>
  waitInPage((t) => [...document.querySelectorAll('.van-toast')].some((toast) => toast.innerText.includes(t)), text);
const inHome = (name) => path.join(session.home.home, name);
// The title of a save dialog the page names none for.
const saveDialog = 'Save As';

/** Width and height from a JPEG's start-of-frame segment; fails on anything that is no JPEG. */
function jpegSize(bytes) {
  assert.equal(bytes.readUInt16BE(0), 0xffd8, 'the file starts as a JPEG');
  for (let at = 2; at + 9 < bytes.length; ) {
    assert.equal(bytes[at], 0xff, `a JPEG segment at ${at}`);
    const marker = bytes[at + 1];
    if (marker >= 0xc0 && marker <= 0xc2) return { width: bytes.readUInt16BE(at + 7), height: bytes.readUInt16BE(at + 5) };
    at += 2 + bytes.readUInt16BE(at + 2);
  }
  throw new Error('no frame in the JPEG');
}

/**
 * What a saved poster shows: the text of its QR code (none when no code can be read) and the lines
 * of dark text below the code, as runs of picture rows that hold text-dark pixels.
 */
function posterContent(bytes) {
  const { width, height, data } = jpeg.decode(bytes, { useTArray: true, formatAsRGBA: true });
  const code = jsQR(new Uint8ClampedArray(data.buffer, data.byteOffset, data.length), width, height);
  if (!code) return { link: undefined, textLines: 0 };
  const corners = [code.location.bottomLeftCorner, code.location.bottomRightCorner];
  // Below the code's white margin; the ground there is a light blue to white gradient.
  const below = Math.ceil(Math.max(...corners.map((corner) => corner.y))) + 40;
  let textLines = 0;
  let inLine = false;
  for (let y = below; y < height; y++) {
    let dark = 0;
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * 4;
      if (0.299 * data[at] + 0.587 * data[at + 1] + 0.114 * data[at + 2] < 100) dark++;
    }
    if (dark >= 3 && !inLine) textLines++;
    inLine = dark >= 3;
  }
  return { link: code.data, textLines };
}

/** The file once it is there, written whole. */
async function savedFile(name) {
  await waitFor(`${name} in the home folder`, () => fs.existsSync(inHome(name)), 30000);
  const bytes = fs.readFileSync(inHome(name));
  fs.rmSync(inHome(name));
  return bytes;
}

/** The laid-out size of an element: the saved picture has twice its whole CSS pixels. */
const doubled = (selector) =>
  app.page.evaluate((s) => {
    const element = document.querySelector(s);
    return { width: element.offsetWidth * 2, height: element.offsetHeight * 2 };
  }, selector);

before(async () => {
  const notices = [{ title: 'Notice', content: '<p>Quiet.</p>', notify_time: Date.UTC(2026, 0, 1), popup: false }];
  session = await startSignedIn({ world: { notices } });
  app = session.app;
  // Alice pays every plan through a payment method.
  const answer = await fetch(`${session.service.control}/users/1001`, { method: 'PATCH', body: JSON.stringify({ balance: 0 }) });
  assert.ok(answer.ok);
});

after(async () => {
  await session?.stop();
});

test('the main screen has no page behind it: the splash page was replaced', async () => {
  assert.equal(await app.page.evaluate(() => location.pathname), '/main');
  assert.equal(await app.page.evaluate(() => history.state.back), null);
});

test('the invitation poster is saved into the home folder as a JPEG', async () => {
  await click(app.page, '[data-tab="3"]');
  await waitInPage(() => document.querySelector('[data-entry="mine_invite"]'));
  await click(app.page, '[data-entry="mine_invite"]');
  await waitInPage(() => location.pathname === '/invite' && document.querySelector('[data-action="share-qrcode"]'));
  await settled(app.page);
  await app.screenshot('installed-invite');
  await click(app.page, '[data-action="share-qrcode"]');
  await answerDialog(saveDialog);
  await toastShown('Saved successfully');
  const poster = await savedFile('Morvane.jpg');
  assert.deepEqual(jpegSize(poster), { width: 750, height: 1334 });
  // The poster shows the invitation link's code and the reward lines under it (a register reward
  // and an invitation reward: two lines at least, as a long one wraps).
  const world = await (await fetch(`${session.service.control}/world`)).json();
  const { link, textLines } = posterContent(poster);
  assert.equal(link, `${world.apiConfig.invite_url}?code=ALICE1`);
  assert.ok(textLines >= 2, `${textLines} lines of text under the code`);
  // The choice was good for one write of that file: the page cannot write there again on its own.
  const again = await app.invoke('fs|write_file', { path: inHome('Morvane.jpg'), contents: 'eA==' });
  assert.equal(again.error, `Not allowed to write ${inHome('Morvane.jpg')}`);
  assert.equal(fs.existsSync(inHome('Morvane.jpg')), false);
});

test("a payment's QR code and the service's QR picture are saved into the home folder", async () => {
  async function payWith(type) {
    await settled(app.page);
    await click(app.page, '.common-nav__back');
    await waitInPage(() => location.pathname === '/main');
    await click(app.page, '[data-tab="1"]');
    await waitInPage(() => document.querySelector('[data-list=time] .shop-fragment__plan[data-product="101"]'));
    await click(app.page, '[data-list=time] .shop-fragment__plan[data-product="101"]');
    await waitInPage(() => document.querySelector('.pay-sheet .pay-sheet__pay'));
    await click(app.page, '.pay-sheet__pay');
    await waitInPage((t) => document.querySelector(`.pay-method-sheet [data-pay-type=${t}]`), type);
    await click(app.page, `.pay-method-sheet [data-pay-type=${type}]`);
    await waitInPage(() => location.pathname === '/payQRCode' && document.querySelector('.pay-qr-code-view__save button'));
    await settled(app.page);
  }

  await payWith('wechat');
  const block = await doubled('.pay-qr-code-view__block');
  await click(app.page, '.pay-qr-code-view__save button');
  await answerDialog(saveDialog);
  await toastShown('Saved successfully');
  assert.deepEqual(jpegSize(await savedFile('Morvane.jpg')), block);

  // The QR page asks whether the payment was made; not yet: back to the shop.
  await click(app.page, '.common-nav__back');
  await waitInPage(() => document.querySelector('.common-white-dialog__cancel'));
  await click(app.page, '.common-white-dialog__cancel');
  await waitInPage(() => location.pathname === '/shop');
  await payWith('usdt');
  await click(app.page, '.pay-qr-code-view__save button');
  await answerDialog(saveDialog);
  await toastShown('Saved successfully');
  const picture = await (await fetch(await app.page.evaluate(() => document.querySelector('img.pay-qr-code-view__code').src))).arrayBuffer();
  assert.deepEqual(await savedFile('pay-qr.png'), Buffer.from(picture));
});
