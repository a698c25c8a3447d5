'use strict';
// Signing in to the installed client (./run's) against the fake service: by password through the
// sign-in page, and with Google through the system browser and the native redirect listener.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { App, makeHome, artifacts, waitFor, installedExecutable } = require('../lib/app');
const { startServiceForInstallation } = require('../lib/installed-service');
const input = require('../lib/page-input');

const browserLog = path.join(require('node:os').tmpdir(), `morvane-e2e-browser-${process.pid}.log`);

let home;
let app;
let service;
let configPath;
let installationText;

const journal = async (query) => (await (await fetch(`${service.control}/journal?${new URLSearchParams(query)}`)).json());
const control = (method, route, body) =>
  fetch(`${service.control}${route}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });
const stored = (key) => app.page.evaluate((k) => localStorage.getItem(k), key);
const browsed = () => (fs.existsSync(browserLog) ? fs.readFileSync(browserLog, 'utf8').trim().split('\n').filter(Boolean).map(JSON.parse) : []);

const fill = (selector, value) => input.fill(app.page, selector, value);
const click = (selector) => input.click(app.page, selector);
async function openLogin() {
  await input.go(app.page, '/login');
  await app.page.waitForFunction(() => document.querySelector('.login-view .confirm-button'), null, { timeout: 20000 });
  await input.settled(app.page);
}

/** Firebase Authentication as the Firebase step meets it; the Google access token stands for the user. */
async function answerForFirebase() {
  const asked = [];
  await app.page.route(/^https:\/\/[a-z]+\.googleapis\.com\//, async (route) => {
    const url = new URL(route.request().url());
    const body = JSON.parse(route.request().postData() || '{}');
    asked.push({ path: url.pathname, body });
    const identity = new URLSearchParams(body.postBody || '').get('access_token');
    const user = { localId: 'firebase-carol', email: 'carol@example.com', emailVerified: true };
    const reply = url.pathname.endsWith('accounts:signInWithIdp')
      ? { ...user, providerId: 'google.com', idToken: identity, refreshToken: 'refresh', expiresIn: '3600', federatedId: identity }
      : { users: [{ ...user, providerUserInfo: [{ providerId: 'google.com', rawId: identity, email: user.email }] }] };
    await route.fulfill({ status: 200, contentType: 'application/json', headers: { 'access-control-allow-origin': '*' }, body: JSON.stringify(reply) });
  });
  return asked;
}

before(async () => {
  service = await startServiceForInstallation();
  // The installation's Google settings for this service: its authorisation page and client id.
  configPath = path.join(path.dirname(installedExecutable), '_up_', 'assets', 'config.json');
  installationText = fs.readFileSync(configPath, 'utf8');
  const installation = JSON.parse(installationText);
  installation.google = {
    firebase: { apiKey: 'e2e-key', authDomain: 'e2e.invalid', projectId: 'e2e' },
    serverClientId: 'morvane-test.apps.googleusercontent.com',
    authorizationUrl: `${service.url}/oauth/authorize`,
  };
  fs.writeFileSync(configPath, JSON.stringify(installation, null, 2));
  home = makeHome();
  app = await new App(home.home, {
    installed: true,
    env: { MORVANE_OPENER: path.join(__dirname, '..', 'lib', 'test-browser.js'), MORVANE_TEST_BROWSER_LOG: browserLog },
  }).start();
  await app.page.waitForFunction(() => document.querySelector('.common-white-dialog__confirm'), null, { timeout: 60000 });
  await click('.common-white-dialog__confirm');
  await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 60000 });
});

after(async () => {
  await app?.stop();
  await service?.stop();
  home?.cleanup();
  fs.rmSync(browserLog, { force: true });
  if (installationText !== undefined) fs.writeFileSync(configPath, installationText);
});

test('signs in by password through the sign-in page', async () => {
  await openLogin();
  fs.mkdirSync(artifacts, { recursive: true });
  await app.page.screenshot({ path: path.join(artifacts, 'installed-login.png') });
  await fill('.login-view input[name=account]', 'alice');
  await fill('.login-view input[name=password]', 'alice123');
  await click('.login-view .confirm-button');
  await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 20000 });
  await waitFor('the user record', async () => (await stored('data_center_self_user_info')) !== null);
  assert.equal(JSON.parse(await stored('data_center_self_user_info')).account, 'alice');
  // The sign-in asks for the user record; the connection's account watch then loads the plan too,
  // the message counter the unread count, and the agent programme the rates and description.
  const calls = (await journal({ prefix: '/api/user/' })).map((e) => e.path);
  assert.deepEqual(calls.slice(0, 2), ['/api/user/passport/loginByAccount', '/api/user/info']);
  const followUps = ['/api/user/info', '/api/user/message/unread', '/api/user/agent/info', '/api/user/agent/desc'];
  assert.ok(calls.slice(2).every((p) => followUps.includes(p)), calls.join(' '));
});

test('signs in with Google: the listener refuses a foreign state, takes its own, and the account is switched', async () => {
  const firebase = await answerForFirebase();
  await control('PATCH', '/world', { google: { answerState: 'forged' } });
  await openLogin();
  await click('.login-view__google');
  await waitFor('the browser to come back', () => browsed().length === 1, 30000);
  const [forged] = browsed();
  assert.match(forged.text, /not requested by Morvane/);
  await waitFor('the refusal in the log', () => app.logText().includes("a redirect without this listener's state was refused"));
  assert.deepEqual(await journal({ path: '/api/user/passport/loginByGoogle' }), []);
  const authorize = new URL(forged.address);
  const port = Number(new URL(authorize.searchParams.get('redirect_uri')).port);

  // A new tap replaces the running sign-in; this time the page hands back the listener's state.
  await control('PATCH', '/world', { google: { answerState: null } });
  await click('.login-view__google');
  await waitFor('the second browser visit', () => browsed().length === 2, 30000);
  assert.match(browsed()[1].text, /Signed in/);
  await app.page.waitForFunction(() => location.pathname === '/main', null, { timeout: 30000 });
  await waitFor('carol', async () => JSON.parse((await stored('data_center_self_user_info')) ?? '{}').account === 'carol');

  const [login] = await journal({ path: '/api/user/passport/loginByGoogle' });
  assert.deepEqual(login.form, { payload: 'google-carol' });
  assert.deepEqual(firebase.map((f) => f.path.split('/').pop()), ['accounts:signInWithIdp', 'accounts:lookup']);
  assert.match(firebase[0].body.postBody, /access_token=google-carol/);
  // alice's session was ended with her own token before carol's began.
  const paths = (await journal({ prefix: '/api/user/passport/' })).map((e) => e.path);
  assert.deepEqual(paths.slice(-2), ['/api/user/passport/loginByGoogle', '/api/user/passport/logout']);
  // The first listener was closed when the second sign-in began.
  const reply = await fetch(`http://127.0.0.1:${port}/`).then(() => 'open', () => 'closed');
  assert.equal(reply, 'closed');
});
