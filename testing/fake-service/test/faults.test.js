import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { api, control, startService } from './helpers.js';

let service;
before(async () => {
  service = await startService();
});
after(() => service.close());
beforeEach(() => control(service, 'POST', '/reset'));

const PATH = '/api/hall/notices';

describe('fault switches', () => {
  const cases = [
    { name: 'ret 100 with a message', rule: { ret: 100, msg: 'x' }, json: { ret: 100, msg: 'x' } },
    { name: 'ret 100 without a message', rule: { ret: 100 }, json: { ret: 100 } },
    { name: 'ret 101 with the default newer version', rule: { ret: 101 }, json: { ret: 101, data: { versionName: '99.0.0', must: false, downloadUrls: [], content: 'A newer version is available.' } } },
    { name: 'ret 101 with a bad version record', rule: { ret: 101, data: { versionName: 3 } }, json: { ret: 101, data: { versionName: 3 } } },
    { name: 'an object that is not an envelope', rule: { malformed: 'not-object' }, json: ['not', 'an', 'object'] },
    { name: 'a text ret', rule: { malformed: 'bad-ret' }, json: { ret: '1', msg: 'success', data: {} } },
    { name: 'a number msg', rule: { malformed: 'bad-msg' }, json: { ret: 1, msg: 42, data: {} } },
    { name: 'data of the wrong kind', rule: { malformed: 'bad-data' }, json: { ret: 1, msg: 'success', data: 'not a record' } },
    { name: 'success without data', rule: { malformed: 'no-data' }, json: { ret: 1, msg: 'success' } },
    { name: 'a raw reply', rule: { reply: { ret: 1, data: { notices: 5 } } }, json: { ret: 1, data: { notices: 5 } } },
  ];
  for (const c of cases) {
    it(`answers ${c.name}`, async () => {
      await control(service, 'POST', '/faults', { path: PATH, ...c.rule });
      const reply = await api(service, PATH);
      assert.equal(reply.status, 200);
      assert.deepEqual(reply.json, c.json);
    });
  }

  it('answers an HTTP status and a body that is not JSON', async () => {
    await control(service, 'POST', '/faults', [
      { path: PATH, status: 500, times: 1 },
      { path: PATH, malformed: 'not-json', times: 1 },
    ]);
    const first = await api(service, PATH);
    assert.equal(first.status, 500);
    const second = await api(service, PATH);
    assert.equal(second.text, '<html>not json</html>');
    assert.equal((await api(service, PATH)).json.ret, 1);
  });

  it('drops the connection', async () => {
    await control(service, 'POST', '/faults', { path: PATH, reset: true });
    await assert.rejects(api(service, PATH), TypeError);
  });

  it('delays and then answers normally', async () => {
    await control(service, 'POST', '/faults', { path: PATH, delayMs: 300 });
    const started = Date.now();
    assert.equal((await api(service, PATH)).json.ret, 1);
    assert.ok(Date.now() - started >= 290);
  });

  it('matches prefixes, methods and query values', async () => {
    await control(service, 'POST', '/faults', [
      { path: '/api/hall/*', status: 503, method: 'POST' },
      { path: '/files/installer/morvane-setup.bin', status: 404, query: { mirror: 1 } },
    ]);
    assert.equal((await api(service, '/api/hall/bannersV2')).status, 503);
    assert.equal((await api(service, '/api/base/activate')).status, 200);
    const files = (await control(service, 'GET', '/files')).body;
    const installer = files.find((f) => f.name === 'installer/morvane-setup.bin');
    const mirror1 = `${service.url}/files/${installer.name}?mirror=1&sha256=${installer.sha256}`;
    const mirror2 = `${service.url}/files/${installer.name}?mirror=2&sha256=${installer.sha256}`;
    assert.equal((await fetch(mirror1, { method: 'HEAD' })).status, 404);
    assert.equal((await fetch(mirror2, { method: 'HEAD' })).status, 200);
  });

  it('leaves the state alone when a fault answers', async () => {
    await control(service, 'POST', '/faults', { path: '/api/user/passport/register', ret: 0, msg: 'closed', times: 1 });
    await api(service, '/api/base/emailCode', { email: 'new@example.com' });
    const { 'new@example.com': code } = (await control(service, 'GET', '/codes')).body;
    const form = { email: 'new@example.com', password: 'secret1', verify_code: code };
    assert.deepEqual((await api(service, '/api/user/passport/register', form)).json, { ret: 0, msg: 'closed' });
    assert.equal((await api(service, '/api/user/passport/register', form)).json.ret, 1);
  });

  it('lists, removes and refuses rules', async () => {
    const [rule] = (await control(service, 'POST', '/faults', { path: PATH, status: 500 })).body;
    assert.deepEqual((await control(service, 'GET', '/faults')).body, [rule]);
    assert.deepEqual((await control(service, 'DELETE', `/faults/${rule.id}`)).body, { removed: true });
    for (const bad of [{ status: 500 }, { path: PATH }, { path: PATH, malformed: 'odd' }, { path: PATH, status: 500, times: 0 }]) {
      assert.equal((await control(service, 'POST', '/faults', bad)).status, 400, JSON.stringify(bad));
    }
  });
});
