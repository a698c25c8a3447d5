'use strict';
// The installed client against the fake service, past the start-up statement and signed in as
// alice through the sign-in page, on the main screen. `world` changes the service's world first
// (as its control side's PATCH /world does); `env` is added to the client's environment.
const { App, makeHome, waitFor } = require('./app');
const { startServiceForInstallation } = require('./installed-service');
const { fill, click, go } = require('./page-input');

async function startSignedIn({ world, env } = {}) {
  const service = await startServiceForInstallation();
  if (world) {
    const answer = await fetch(`${service.control}/world`, { method: 'PATCH', body: JSON.stringify(world) });
    if (!answer.ok) throw new Error(`the world was not changed: ${answer.status}`);
  }
  const home = makeHome();
  const app = await new App(home.home, { installed: true, env }).start();
  const waitInPage = (fn) => app.page.waitForFunction(fn, null, { timeout: 30000 });
  await waitInPage(() => document.querySelector('.common-white-dialog__confirm'));
  await click(app.page, '.common-white-dialog__confirm');
  await waitInPage(() => location.pathname === '/main');
  await go(app.page, '/login');
  await waitInPage(() => document.querySelector('.login-view .confirm-button'));
  await fill(app.page, '.login-view input[name=account]', 'alice');
  await fill(app.page, '.login-view input[name=password]', 'alice123');
  await click(app.page, '.login-view .confirm-button');
  await waitInPage(() => location.pathname === '/main');
  await waitFor('the user record', async () =>
    (await app.page.evaluate(() => localStorage.getItem('data_center_self_user_info'))) !== null);
  return {
    service,
    home,
    app,
    async stop() {
      await app.stop();
      await service.stop();
      home.cleanup();
    },
  };
}

module.exports = { startSignedIn };
