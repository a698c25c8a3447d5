// Signing in, registering and the account pages of the built application, against the fake service.
import { afterEach, before, describe, it } from 'node:test'
import { createServer } from 'node:http'
import assert from 'node:assert/strict'
import { screenshot, servicePageSuite } from '../service.mjs'

const WAIT = { timeout: 30_000 }
const GOOGLE_CLIENT = 'morvane-test.apps.googleusercontent.com'

const path = (page) => new URL(page.url()).pathname
const waitForPath = (page, wanted) => page.waitForFunction((p) => location.pathname === p, wanted, WAIT)
const toast = (page, text) => page.locator('.van-toast').getByText(text).waitFor(WAIT)
const shellCalls = (page, command) =>
  page.evaluate((name) => window.__MORVANE_FAKE__.calls.filter((c) => c.command === name).map((c) => c.args), command)
/** A picture once the page transition has ended. */
async function shot(page, name) {
  await page.waitForFunction(
    () => !document.querySelector('[class*="page-push-"], [class*="page-pop-"]'),
    undefined,
    WAIT,
  )
  await screenshot(page, name)
}
const nativeCalls = (page) => page.evaluate(() => window.__MORVANE_FAKE__.nativeCalls.map((c) => c.name))
/** Navigation as another page of the client would do it (the main screen's entries are not built here). */
const go = (page, to) =>
  page.evaluate((p) => document.querySelector('#app').__vue_app__.config.globalProperties.$router.push(p), to)

describe('account and sign-in', () => {
  const suite = servicePageSuite()
  let service
  let run
  before(() => (service = suite.service))

  const apiCalls = async () => (await service.journal({ prefix: '/api/user/' })).map((e) => e.path)
  const codeOf = async (target) => (await service.control('GET', '/codes'))[target]

  /** The client started and through its splash checks, on the (empty) main screen. */
  async function started(options = {}) {
    run = await suite.open({
      ...options,
      config: {
        google: {
          firebase: { apiKey: 'page-test', authDomain: 'page-test.invalid' },
          serverClientId: GOOGLE_CLIENT,
          authorizationUrl: `${service.url}/oauth/authorize`,
        },
        ...options.config,
      },
    })
    const { page } = run
    await page.locator('.common-white-dialog').getByText('I understand').click(WAIT)
    await waitForPath(page, '/main')
    return page
  }

  /** The tray asks to connect while nobody is signed in: the sign-in page opens. */
  async function openLogin(page) {
    await page.evaluate(() => window.__MORVANE_FAKE__.callApp('app::clash::state::startClash'))
    await waitForPath(page, '/login')
    await page.locator('.login-view .confirm-button').waitFor(WAIT)
  }

  async function signInAs(page, account, password) {
    await openLogin(page)
    await page.fill('.login-view input[name=account]', account)
    await page.fill('.login-view input[name=password]', password)
    await page.click('.login-view .confirm-button')
    await waitForPath(page, '/main')
    await page.waitForFunction(() => localStorage.getItem('data_center_self_user_info') !== null, undefined, WAIT)
  }

  it('signs in by password from the tray, brings the window forward and returns to the page that asked', async () => {
    const page = await started()
    await openLogin(page)
    await shot(page, 'login')
    const button = page.locator('.login-view .confirm-button')
    assert.equal(await button.getAttribute('aria-disabled'), 'true')
    await page.fill('.login-view input[name=account]', ' alice ')
    await page.fill('.login-view input[name=password]', 'alice')
    await button.click()
    await toast(page, 'Set a password of 6 to 14 characters')
    await page.fill('.login-view input[name=password]', 'alice123')
    await button.click()
    await waitForPath(page, '/main')
    const login = (await service.journal({ path: '/api/user/passport/loginByAccount' })).at(-1)
    assert.deepEqual(login.form, { account: 'alice', password: 'alice123' })
    // The sign-in asks for the user record; the connection's account watch then loads the plan too,
    // the message counter the unread count, and the agent programme the rates and description.
    const calls = await apiCalls()
    assert.deepEqual(calls.slice(0, 2), ['/api/user/passport/loginByAccount', '/api/user/info'])
    const followUps = ['/api/user/info', '/api/user/message/unread', '/api/user/agent/info', '/api/user/agent/desc']
    assert.ok(
      calls.slice(2).every((path) => followUps.includes(path)),
      calls.join(' '),
    )
    const token = await page.evaluate(() => localStorage.getItem('data_center_token'))
    assert.equal(Object.keys(await service.control('GET', '/tokens'))[0], token)
    const window = (await page.evaluate(() => window.__MORVANE_FAKE__.calls.map((c) => c.command))).filter((c) =>
      c.startsWith('window|'),
    )
    assert.deepEqual(window, ['window|unminimize', 'window|show', 'window|set_focus'])
    assert.deepEqual(run.errors, [])
  })

  it('keeps the sign-in and the statement when the engine lost its local storage at a kill', async () => {
    const page = await started()
    await signInAs(page, 'alice', 'alice123')
    const stored = () =>
      run.page.evaluate(() =>
        ['data_center_token', 'data_center_self_user_info', 'data_center_app_setting_info'].map((k) =>
          localStorage.getItem(k),
        ),
      )
    const before = await stored()
    assert.ok(before.every((value) => value !== null), JSON.stringify(before))
    // The engine writes local storage lazily: a start after a kill may find it as it was long before.
    const next = await run.restart({ beforeLoad: (p) => p.addInitScript(() => localStorage.clear()) })
    await waitForPath(next, '/main')
    await next.locator('.home-fragment').waitFor(WAIT)
    assert.deepEqual(await stored(), before)
    assert.equal(await next.locator('.common-white-dialog').count(), 0)
  })

  it('goes back without signing in on the back arrow; the next request opens the sign-in page again', async () => {
    const page = await started()
    await openLogin(page)
    await page.click('.login-view .common-nav__back')
    await waitForPath(page, '/main')
    await openLogin(page)
    assert.deepEqual(await apiCalls(), [])
  })

  it('leaving the sign-in page by a step back is a quiet cancellation too', async () => {
    const page = await started()
    await openLogin(page)
    await page.evaluate(() => history.back())
    await waitForPath(page, '/main')
    // The page is dropped, and the screen that asked hears of it, before the next frame.
    await page.waitForFunction(() => !document.querySelector('.login-view'), undefined, WAIT)
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))))
    assert.equal(await page.locator('.van-toast').getByText('Sign in canceled').count(), 0)
    await openLogin(page)
  })

  it('signs the user out with a message when the service has ended the session, and shows the main screen', async () => {
    const page = await started()
    await signInAs(page, 'alice', 'alice123')
    await service.control('POST', '/tokens/expire', {})
    await go(page, '/changePassword')
    await page.fill('.change-password-view input[name=oldPassword]', 'alice123')
    await page.fill('.change-password-view input[name=newPassword]', 'alice-456')
    await page.click('.change-password-view .confirm-button')
    await toast(page, 'Sign in status has expired')
    await waitForPath(page, '/main')
    assert.equal(await page.evaluate(() => localStorage.getItem('data_center_token')), null)
    // The expired token was not sent to the logout endpoint again.
    assert.deepEqual((await apiCalls()).slice(-1), ['/api/user/updatePassword'])
  })

  it('signs in by verification code, the phone sent without the blanks typed', async () => {
    const page = await started()
    await openLogin(page)
    await page.getByRole('tab', { name: 'Verification code', exact: true }).click()
    await page.fill('.login-view input[name=phone]', '138 0000 000')
    await page.click('.login-view .small-button')
    await toast(page, 'Please enter a valid phone number')
    assert.deepEqual(await service.journal({ path: '/api/base/phoneCode' }), [])
    await page.fill('.login-view input[name=phone]', '138 0000 0001')
    await page.click('.login-view .small-button')
    await page
      .locator('.login-view .small-button')
      .getByText(/\(\d+S\)/)
      .waitFor(WAIT)
    assert.equal(await page.locator('.login-view .small-button').getAttribute('aria-disabled'), 'true')
    await shot(page, 'login-code')
    const [sent] = await service.journal({ path: '/api/base/phoneCode' })
    assert.deepEqual(sent.form, { phone: '13800000001' })
    const code = await codeOf('13800000001')
    await page.fill('.login-view input[name=code]', ` ${code} `)
    await page.click('.login-view .confirm-button')
    await waitForPath(page, '/main')
    const [login] = await service.journal({ path: '/api/user/passport/loginByPhoneCode' })
    assert.deepEqual(login.form, { phone: '13800000001', verify_code: code })
    assert.equal(login.answer.ret, 1)
  })

  it('registers by e-mail: the invitation code from the clipboard, the agreement asked for, then signed in', async () => {
    const page = await started({
      setup: (fake) => {
        fake.clipboard = JSON.stringify({ inviteCode: 'ALICE1' })
      },
    })
    await openLogin(page)
    await page.click('.login-view >> text=Register')
    await waitForPath(page, '/register')
    await page.getByRole('tab', { name: 'E-mail', exact: true }).click()
    assert.equal(await page.inputValue('.register-view input[name=inviteCode]'), 'ALICE1')
    await page.fill('.register-view input[name=email]', 'dave@example.com')
    await page.click('.register-view .small-button')
    await page
      .locator('.register-view .small-button')
      .getByText(/\(\d+S\)/)
      .waitFor(WAIT)
    await page.fill('.register-view input[name=code]', await codeOf('dave@example.com'))
    await page.fill('.register-view input[name=password]', 'dave1234')
    await shot(page, 'register')
    await page.click('.agreement-line__tick')
    await page.click('.register-view .confirm-button')
    await page.locator('.license-dialog').waitFor(WAIT)
    await shot(page, 'register-agreement')
    assert.deepEqual(await service.journal({ path: '/api/user/passport/register' }), [])
    await page.click('.license-dialog__confirm')
    await waitForPath(page, '/main')
    const [registration] = await service.journal({ path: '/api/user/passport/register' })
    assert.equal(registration.form.invite_code, 'ALICE1')
    assert.equal(registration.form.email, 'dave@example.com')
    const user = JSON.parse(await page.evaluate(() => localStorage.getItem('data_center_self_user_info')))
    assert.equal(user.email, 'dave@example.com')
  })

  it('refuses an e-mail domain the service does not take, naming it in lower case', async () => {
    await service.control('PATCH', '/world', { apiConfig: { mail_filter_mode: 1, mail_filter_list: ['example.com'] } })
    const page = await started()
    await openLogin(page)
    await page.click('.login-view >> text=Register')
    await page.getByRole('tab', { name: 'E-mail', exact: true }).click()
    await page.fill('.register-view input[name=email]', 'dave@Other.ORG')
    await page.fill('.register-view input[name=code]', '000000')
    await page.fill('.register-view input[name=password]', 'dave1234')
    await page.click('.register-view .confirm-button')
    await toast(page, 'Registration with other.org is not supported')
    assert.deepEqual(await service.journal({ path: '/api/user/passport/register' }), [])
  })

  it('asks for the invitation code where the service requires one, also after a new phone-code identity', async () => {
    await service.control('PATCH', '/world', { apiConfig: { is_invite_force: true } })
    const page = await started()
    await openLogin(page)
    await page.click('.login-view >> text=Register')
    await page.fill('.register-view input[name=phone]', '13900000004')
    await page.fill('.register-view input[name=code]', '123456')
    await page.fill('.register-view input[name=password]', 'erin1234')
    const register = page.locator('.register-view .confirm-button')
    assert.equal(await register.getAttribute('aria-disabled'), 'true')
    assert.equal(
      await page.getAttribute('.register-view input[name=inviteCode]', 'placeholder'),
      'Please enter the invitation code',
    )
    await page.fill('.register-view input[name=inviteCode]', 'ALICE1')
    assert.equal(await register.getAttribute('aria-disabled'), 'false')
    await page.click('.register-view >> text=Already have an account? Sign in')
    await waitForPath(page, '/login')

    await page.getByRole('tab', { name: 'Verification code', exact: true }).click()
    await page.fill('.login-view input[name=phone]', '13900000005')
    await page.click('.login-view .small-button')
    await page
      .locator('.login-view .small-button')
      .getByText(/\(\d+S\)/)
      .waitFor(WAIT)
    await page.fill('.login-view input[name=code]', await codeOf('13900000005'))
    await page.click('.login-view .confirm-button')
    await waitForPath(page, '/registerByThird')
    const confirm = page.locator('.register-by-third-view .confirm-button')
    await confirm.waitFor(WAIT)
    assert.equal(await page.locator('.register-by-third-view >> text=Skip').count(), 0)
    assert.equal(await confirm.getAttribute('aria-disabled'), 'true')
    await page.fill('.register-by-third-view input[name=inviteCode]', ' ALICE1 ')
    await confirm.click()
    await waitForPath(page, '/main')
    const [registration] = await service.journal({ path: '/api/user/passport/registerByPhoneCode' })
    assert.equal(registration.form.invite_code, 'ALICE1')
    assert.equal(registration.answer.ret, 1)
  })

  it('sets a new password by phone code and signs in with it', async () => {
    const page = await started()
    await openLogin(page)
    await page.click('.login-view >> text=Forgot password?')
    await waitForPath(page, '/forget')
    await page.fill('.forget-password-view input[name=phone]', '13800000002')
    await page.click('.forget-password-view .small-button')
    await page
      .locator('.forget-password-view .small-button')
      .getByText(/\(\d+S\)/)
      .waitFor(WAIT)
    await page.fill('.forget-password-view input[name=code]', await codeOf('13800000002'))
    await page.fill('.forget-password-view input[name=password]', 'bob-new-1')
    await shot(page, 'forget-password')
    await page.click('.forget-password-view .confirm-button')
    await toast(page, 'Password changed')
    await waitForPath(page, '/login')
    await page.fill('.login-view input[name=account]', 'bob')
    await page.fill('.login-view input[name=password]', 'bob-new-1')
    await page.click('.login-view .confirm-button')
    await waitForPath(page, '/main')
    assert.equal((await service.control('GET', '/users/1002')).password, 'bob-new-1')
  })

  it('changes and sets the password of the signed-in user', async () => {
    const page = await started()
    await signInAs(page, 'alice', 'alice123')
    await go(page, '/changePassword')
    await page.locator('.change-password-view').waitFor(WAIT)
    await page.fill('.change-password-view input[name=oldPassword]', 'alice123')
    await page.fill('.change-password-view input[name=newPassword]', '12345')
    await page.click('.change-password-view .confirm-button')
    await toast(page, 'New password of 6 to 14 characters')
    await page.fill('.change-password-view input[name=newPassword]', 'alice-456')
    await shot(page, 'change-password')
    await page.click('.change-password-view .confirm-button')
    await toast(page, 'Password changed')
    await waitForPath(page, '/main')
    assert.equal((await service.control('GET', '/users/1001')).password, 'alice-456')

    await go(page, '/setPassword')
    await page.locator('.set-password-view').waitFor(WAIT)
    await page.fill('.set-password-view input[name=password]', 'alice-789')
    await shot(page, 'set-password')
    await page.click('.set-password-view .confirm-button')
    await toast(page, 'Password set')
    await waitForPath(page, '/main')
    assert.equal((await service.control('GET', '/users/1001')).password, 'alice-789')
  })

  describe('with Google', () => {
    /**
     * The native sign-in listener's stand-in on a loopback port: like the listener it answers the
     * browser with a page that sends its full address (fragment included) back, and hands that
     * address to the page as the "oauth://url" event. Unlike it, it checks no state: the page's
     * own check is what these tests watch.
     */
    async function startListener(page) {
      const delivered = []
      const waiting = []
      const server = createServer((request, response) => {
        let body = ''
        request.on('data', (chunk) => (body += chunk))
        request.on('end', async () => {
          if (request.method === 'POST') {
            await page.evaluate((u) => window.__MORVANE_FAKE__.emit('oauth://url', u), body)
            delivered.push(body)
            waiting.splice(0).forEach((resolve) => resolve(body))
          }
          response.writeHead(200, { 'content-type': 'text/html' })
          response.end(
            request.method === 'POST'
              ? '<p>Signed in with Google.</p>'
              : "<script>fetch('/callback',{method:'POST',body:location.href})</script>",
          )
        })
      })
      await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
      const { port } = server.address()
      await page.evaluate((p) => (window.__MORVANE_FAKE__.oauthPort = p), port)
      listeners.push(server)
      return { port, next: () => new Promise((resolve) => waiting.push(resolve)) }
    }

    /** The test's browser: opens the address the page handed to the shell, and waits for the redirect. */
    async function browse(page, listener) {
      await page.waitForFunction(() => window.__MORVANE_FAKE__.countCalls('shell|open') > 0, undefined, WAIT)
      const [{ path: address }] = (await shellCalls(page, 'shell|open')).slice(-1)
      const tab = await run.context.newPage()
      try {
        const redirect = listener.next()
        await tab.goto(address)
        return { address, url: await redirect }
      } finally {
        await tab.close()
      }
    }

    /** The Firebase step stubbed at its module: the access token stands for the ID token. */
    async function prepareGoogle(page) {
      await run.context.route('**/assets/firebaseIdToken-*.js', (route) =>
        route.fulfill({
          contentType: 'text/javascript',
          body: 'export async function firebaseIdToken(config, accessToken) { return accessToken }',
        }),
      )
      return startListener(page)
    }

    const listeners = []
    afterEach(() => Promise.all(listeners.splice(0).map((s) => new Promise((resolve) => s.close(resolve)))))

    it('signs in through the browser; a redirect with a foreign state is refused', async () => {
      await service.control('PATCH', '/world', { google: { answerState: 'forged' } })
      const page = await started()
      const listener = await prepareGoogle(page)
      await openLogin(page)
      await page.click('.login-view__google')
      const forged = await browse(page, listener)
      const request = new URL(forged.address)
      assert.equal(request.origin + request.pathname, `${service.url}/oauth/authorize`)
      assert.deepEqual(Object.fromEntries(request.searchParams), {
        response_type: 'token',
        client_id: GOOGLE_CLIENT,
        redirect_uri: `http://localhost:${listener.port}`,
        scope: 'email profile openid',
        prompt: 'consent',
        state: 'fake-oauth-state',
      })
      assert.match(forged.url, /state=forged/)
      await page.waitForTimeout(300)
      assert.deepEqual(await service.journal({ path: '/api/user/passport/loginByGoogle' }), [])
      assert.equal(path(page), '/login')

      // Back in the window before the browser answered: keep waiting.
      await page.evaluate(() => window.__MORVANE_FAKE__.emit('window://blur', null))
      await page.evaluate(() => window.__MORVANE_FAKE__.emit('window://focus', null))
      const dialog = page.locator('.common-white-dialog')
      const keepWaiting = dialog.getByRole('button', { name: 'Keep waiting' })
      await keepWaiting.waitFor(WAIT)
      await shot(page, 'login-google-waiting')
      await keepWaiting.click()

      await service.control('PATCH', '/world', { google: { answerState: null } })
      await page.evaluate(() => window.__MORVANE_FAKE__.emit('window://blur', null))
      const answered = await browse(page, listener)
      assert.match(answered.url, /state=fake-oauth-state/)
      await waitForPath(page, '/main')
      const [login] = await service.journal({ path: '/api/user/passport/loginByGoogle' })
      assert.deepEqual(login.form, { payload: 'google-carol' })
      const user = JSON.parse(await page.evaluate(() => localStorage.getItem('data_center_self_user_info')))
      assert.equal(user.account, 'carol')
      assert.deepEqual(await shellCalls(page, 'plugin:oauth|cancel'), [{ port: listener.port }])
      assert.deepEqual(
        run.requests.filter((u) => /google|firebase|gstatic/i.test(new URL(u).hostname)),
        [],
        'nothing reached a Google or Firebase host',
      )
    })

    it('takes a new Google identity to the invitation page, and registers it without a code', async () => {
      await service.control('PATCH', '/world', { google: { accessToken: 'google-erin' } })
      const page = await started()
      const listener = await prepareGoogle(page)
      await openLogin(page)
      await page.click('.login-view__google')
      await browse(page, listener)
      await waitForPath(page, '/registerByThird')
      await page.locator('.register-by-third-view .confirm-button').waitFor(WAIT)
      await shot(page, 'register-by-third')
      assert.equal(await page.locator('.register-by-third-view .common-nav__back').count(), 0)
      await page.click('.register-by-third-view >> text=Skip')
      await waitForPath(page, '/main')
      const [registration] = await service.journal({ path: '/api/user/passport/registerByGoogle' })
      assert.equal(registration.form.invite_code, '')
      const user = JSON.parse(await page.evaluate(() => localStorage.getItem('data_center_self_user_info')))
      assert.equal(user.account, 'google-erin@google')
    })

    it('ends a sign-in that waits for the browser with Esc, or with the back arrow', async () => {
      const page = await started()
      await prepareGoogle(page)
      await openLogin(page)
      const cancels = (count) =>
        page.waitForFunction((n) => window.__MORVANE_FAKE__.countCalls('plugin:oauth|cancel') === n, count, WAIT)
      await page.click('.login-view__google')
      await page.locator('.login-view__waiting').waitFor(WAIT)
      await shot(page, 'login-google-waiting-browser')
      await page.keyboard.press('Escape')
      await cancels(1)
      await page.locator('.login-view__waiting').waitFor({ state: 'detached', ...WAIT })
      assert.equal(path(page), '/login')

      await page.click('.login-view__google')
      await page.locator('.login-view__waiting').waitFor(WAIT)
      await page.click('.login-view .common-nav__back')
      await cancels(2)
      await waitForPath(page, '/main')
    })

    it('is not offered by an installation without its Google configuration', async () => {
      const page = await started({ config: { google: { firebase: { apiKey: '' }, serverClientId: '' } } })
      await openLogin(page)
      assert.equal(await page.locator('.login-view__google').count(), 0)
      assert.equal(await page.locator('.login-view__other').count(), 0)
      await shot(page, 'login-without-google')
    })

    it('cancels the sign-in from the keep-waiting dialog and closes the listener', async () => {
      const page = await started()
      await prepareGoogle(page)
      await openLogin(page)
      await page.click('.login-view__google')
      await page.waitForFunction(() => window.__MORVANE_FAKE__.countCalls('shell|open') > 0, undefined, WAIT)
      await page.evaluate(() => window.__MORVANE_FAKE__.emit('window://blur', null))
      await page.evaluate(() => window.__MORVANE_FAKE__.emit('window://focus', null))
      await page.locator('.common-white-dialog').getByRole('button', { name: 'Cancel sign in' }).click(WAIT)
      await page.waitForFunction(() => window.__MORVANE_FAKE__.countCalls('plugin:oauth|cancel') === 1, undefined, WAIT)
      assert.equal(await page.locator('.app-loading-blocker').count(), 0)
      assert.equal(path(page), '/login')
    })
  })

  it('closes the account after the 8-second wait and lands on the main screen signed out', async () => {
    const page = await started()
    await signInAs(page, 'alice', 'alice123')
    await go(page, '/more')
    await page.locator('.more-view__row').click(WAIT)
    const confirm = page.locator('.cancel-account-dialog__confirm')
    assert.match(await confirm.textContent(), /\([78]S\)/)
    assert.equal(await confirm.isDisabled(), true)
    await shot(page, 'more-cancel-account')
    await page.waitForFunction(() => !document.querySelector('.cancel-account-dialog__confirm')?.disabled, undefined, {
      timeout: 15_000,
    })
    await confirm.click()
    await toast(page, 'The account has been deleted')
    await waitForPath(page, '/main')
    assert.equal(await page.evaluate(() => localStorage.getItem('data_center_token')), null)
    await assert.rejects(service.control('GET', '/users/1001'), /404/)
    await go(page, '/more')
    await page.locator('.more-view').waitFor(WAIT)
    assert.equal(await page.locator('.more-view__row').count(), 0)
    await shot(page, 'more')
  })

  it('opens the dashboard after eight quick taps on the About logo, not after a slow one', async () => {
    const page = await started()
    await go(page, '/about')
    await page.locator('.about-view__logo').waitFor(WAIT)
    await shot(page, 'about')
    assert.match(await page.locator('.about-view').textContent(), /v2\.3\.3/)
    const tap = (gaps) =>
      page.evaluate(async (list) => {
        const logo = document.querySelector('.about-view__logo')
        for (const gap of list) {
          await new Promise((resolve) => setTimeout(resolve, gap))
          logo.dispatchEvent(new MouseEvent('click', { bubbles: true }))
        }
      }, gaps)
    await tap([0, 10, 10, 10, 400, 10, 10, 10])
    await page.waitForTimeout(100)
    assert.ok(!(await nativeCalls(page)).includes('native::clash::feat::openDashboard'))
    await tap([10, 10, 10, 10])
    await page.waitForFunction(
      () => window.__MORVANE_FAKE__.nativeCalls.some((c) => c.name === 'native::clash::feat::openDashboard'),
      undefined,
      WAIT,
    )
    await page.locator('.about-view >> text=Website').click()
    await page.waitForFunction(() => window.__MORVANE_FAKE__.countCalls('shell|open') === 1, undefined, WAIT)
    assert.deepEqual(await shellCalls(page, 'shell|open'), [{ path: `${service.url}/pages/home` }])
  })
})
