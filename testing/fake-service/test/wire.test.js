import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { api, control, GOOD_HEADERS, loginAs, startService } from './helpers.js';

let service;
before(async () => {
  service = await startService();
});
after(() => service.close());
beforeEach(() => control(service, 'POST', '/reset'));

describe('request checks', () => {
  const cases = [
    { name: 'a header missing', headers: { ...GOOD_HEADERS, machinecode: undefined }, problem: 'header "machinecode" missing' },
    { name: 'a malformed machine code', headers: { ...GOOD_HEADERS, machinecode: 'short' }, problem: 'header "machinecode" is not a 21-character machine code: "short"' },
    { name: 'a platform in capitals', headers: { ...GOOD_HEADERS, platform: '0123456789AB' }, problem: 'header "platform" is not 12 lower-case hexadecimal digits: "0123456789AB"' },
    { name: 'an unknown terminal', headers: { ...GOOD_HEADERS, terminal: 'linux' }, problem: 'header "terminal" is not a terminal type: "linux"' },
    { name: 'a JSON body', contentType: 'application/json', problem: 'content-type is "application/json", expected application/x-www-form-urlencoded' },
    { name: 'an unexpected field', form: { shop: 'time', extra: '1' }, problem: 'unexpected field "extra"' },
    { name: 'an undefined value', form: { shop: 'undefined' }, problem: 'field "shop" carries "undefined"' },
  ];
  for (const c of cases) {
    it(`refuses ${c.name} and records why`, async () => {
      const headers = Object.fromEntries(Object.entries(c.headers ?? GOOD_HEADERS).filter(([, v]) => v !== undefined));
      const reply = await api(service, '/api/trans/shop/plansV2', c.form ?? {}, { headers, contentType: c.contentType });
      assert.equal(reply.json.ret, 0);
      assert.match(reply.json.msg, /^Bad request: /);
      const [entry] = (await control(service, 'GET', '/journal?path=/api/trans/shop/plansV2')).body;
      assert.ok(entry.problems.includes(c.problem), JSON.stringify(entry.problems));
    });
  }

  it('answers a missing field with ret 0 naming it', async () => {
    await control(service, 'POST', '/strict', { strict: false });
    const reply = await api(service, '/api/hall/servers', {});
    assert.deepEqual(reply.json, { ret: 0, msg: 'Missing field route' });
  });

  it('accepts a GET to the API only as a recorded fault', async () => {
    const response = await fetch(`${service.url}/api/hall/notices`, { headers: GOOD_HEADERS });
    assert.equal(response.status, 405);
    const [entry] = (await control(service, 'GET', '/journal')).body;
    assert.deepEqual(entry.problems, ['method GET, expected POST']);
  });

  it('records authorization sent to the configuration endpoint', async () => {
    const token = await loginAs(service);
    const reply = await api(service, '/api/base/config', {}, { token });
    assert.equal(reply.json.ret, 0);
    const [entry] = (await control(service, 'GET', '/journal?path=/api/base/config')).body;
    assert.deepEqual(entry.problems, ['authorization sent to an endpoint that takes none']);
  });

  it('records the form, headers and user of a good request', async () => {
    const token = await loginAs(service);
    await api(service, '/api/user/traffic/logs', { num: 20 }, { token });
    const [entry] = (await control(service, 'GET', '/journal?path=/api/user/traffic/logs')).body;
    assert.deepEqual(entry.form, { num: '20' });
    assert.equal(entry.headers.authorization, token);
    assert.equal(entry.headers.machinecode, GOOD_HEADERS.machinecode);
    assert.equal(entry.userId, 1001);
    assert.deepEqual(entry.problems, []);
    assert.deepEqual(entry.answer, { status: 200, ret: 1 });
  });
});

it('lets a page on another origin use the API and the control side', async () => {
  const response = await fetch(`${service.url}/_control/world`, { method: 'OPTIONS' });
  assert.equal(response.status, 204);
  assert.match(response.headers.get('access-control-allow-methods'), /PATCH/);
  assert.equal(response.headers.get('access-control-expose-headers'), 'timestamp, content-length');
});

describe('authorization', () => {
  const cases = [
    { name: 'a user endpoint without a token', path: '/api/user/info', token: undefined, ret: 100 },
    { name: 'a user endpoint with an unknown token', path: '/api/user/info', token: 'nope', ret: 100 },
    { name: 'an open endpoint without a token', path: '/api/hall/notices', token: undefined, ret: 1 },
    { name: 'an open endpoint with an unknown token', path: '/api/hall/notices', token: 'nope', ret: 100 },
  ];
  for (const c of cases) {
    it(`answers ret ${c.ret} to ${c.name}`, async () => {
      const reply = await api(service, c.path, {}, { token: c.token });
      assert.equal(reply.json.ret, c.ret);
    });
  }

  it('ends a token at logout and when expired by control', async () => {
    const first = await loginAs(service);
    assert.equal((await api(service, '/api/user/passport/logout', {}, { token: first })).json.ret, 1);
    assert.equal((await api(service, '/api/user/info', {}, { token: first })).json.ret, 100);
    const second = await loginAs(service);
    assert.deepEqual((await control(service, 'POST', '/tokens/expire', { user_id: 1001 })).body, { removed: 1 });
    assert.deepEqual((await api(service, '/api/user/info', {}, { token: second })).json, { ret: 100, msg: 'Token expired' });
  });

  it('issues a login token of a user on request', async () => {
    const { token } = (await control(service, 'POST', '/tokens', { user_id: 1002 })).body;
    assert.equal((await api(service, '/api/user/info', {}, { token })).json.data.account, 'bob');
    assert.equal((await control(service, 'POST', '/tokens', { user_id: 42 })).status, 404);
  });

  it('records authorization sent with a GET', async () => {
    await fetch(`${service.url}/server-config/primary`, { headers: { authorization: 'x' } });
    const [entry] = (await control(service, 'GET', '/journal')).body;
    assert.deepEqual(entry.problems, ['authorization sent with GET']);
  });
});

describe('timestamp header', () => {
  it('follows the clock the test sets', async () => {
    await control(service, 'POST', '/clock', { now: 1_800_000_000_000 });
    assert.equal((await api(service, '/api/hall/notices')).headers.get('timestamp'), '1800000000000');
    await control(service, 'POST', '/clock', { advanceMs: 2500 });
    assert.equal((await api(service, '/api/hall/notices')).headers.get('timestamp'), '1800000002500');
  });

  it('runs with an offset from the machine clock', async () => {
    await control(service, 'POST', '/clock', { offsetMs: -3_600_000 });
    const stamp = Number((await api(service, '/api/hall/notices')).headers.get('timestamp'));
    assert.ok(Math.abs(stamp - (Date.now() - 3_600_000)) < 5000, String(stamp));
  });

  it('can be left out, also on forced faults', async () => {
    await control(service, 'POST', '/faults', { path: '/api/hall/notices', status: 500 });
    assert.ok((await api(service, '/api/hall/notices')).headers.get('timestamp'));
    await control(service, 'POST', '/clock', { omitHeader: true });
    assert.equal((await api(service, '/api/hall/notices')).headers.get('timestamp'), null);
  });

  it('seeds a reset world from the machine clock, whatever the last test set', async () => {
    await control(service, 'POST', '/clock', { now: 1_700_000_000_000 });
    await control(service, 'POST', '/reset');
    const alice = (await control(service, 'GET', '/users/1001')).body;
    // Alice's plan runs thirty days from now, not from the clock the last test left behind.
    assert.ok(Math.abs(alice.expire_time_v2 - (Date.now() + 30 * 86_400_000)) < 60_000, String(alice.expire_time_v2));
  });

  it('refuses a clock value that is not an integer', async () => {
    assert.equal((await control(service, 'POST', '/clock', { now: 'soon' })).status, 400);
  });
});
