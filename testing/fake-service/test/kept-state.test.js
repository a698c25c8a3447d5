import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { api, control, loginAs, startService } from './helpers.js';

const folder = mkdtempSync(join(tmpdir(), 'fake-service-state-'));
after(() => rmSync(folder, { recursive: true, force: true }));
let files = 0;
const newStateFile = () => join(folder, `state-${++files}.json`);

async function ok(service, path, form, token) {
  const reply = await api(service, path, form, { token });
  assert.equal(reply.json?.ret, 1, reply.text);
  return reply.json.data;
}

describe('a service with a state file', () => {
  it('keeps sign-ins, accounts, orders and their invoices across a restart on another port', async () => {
    const stateFile = newStateFile();
    const first = await startService({ stateFile });
    assert.equal(first.stateRestored, false);
    const token = await loginAs(first, 'bob');
    const { invoice_id: unpaid } = await ok(first, '/api/trans/shop/submitOrder', { product_id: 201 }, token);
    const dave = (await control(first, 'POST', '/users', { account: 'dave', password: 'dave1234' })).body;
    await first.close();

    const second = await startService({ stateFile });
    try {
      assert.equal(second.stateRestored, true);
      assert.notEqual(second.url, first.url);
      // Signed in still, with the order and its invoice, which can be paid now.
      assert.equal((await ok(second, '/api/user/info', {}, token)).account, 'bob');
      const [order] = (await ok(second, '/api/trans/shop/orders', {}, token)).orders;
      assert.deepEqual([order.invoice_id, order.invoice_status], [unpaid, 'unpaid']);
      assert.deepEqual((await control(second, 'POST', '/invoices/pay', {})).body, { invoice_id: unpaid, status: 'paid_gateway' });
      assert.equal((await ok(second, '/api/trans/shop/orders', {}, token)).orders[0].status, 'activated');
      // Numbers go on where they stopped; the new user signs in.
      const { invoice_id: next } = await ok(second, '/api/trans/shop/submitOrder', { product_id: 201 }, token);
      assert.equal(next, unpaid + 1);
      await loginAs(second, 'dave', 'dave1234');
      assert.equal((await control(second, 'GET', `/users/${dave.user_id}`)).body.account, 'dave');
      // The configuration is this start's: the documents name its own address.
      const document = await (await fetch(second.serverConfigUrls()[0])).json();
      assert.equal(document.data.apiServer, second.url);
    } finally {
      await second.close();
    }
  });

  it('starts from the seeded world again after a reset', async () => {
    const stateFile = newStateFile();
    const first = await startService({ stateFile });
    const token = await loginAs(first);
    await control(first, 'POST', '/reset');
    await first.close();
    const second = await startService({ stateFile });
    try {
      assert.equal((await api(second, '/api/user/info', {}, { token })).json.ret, 100);
    } finally {
      await second.close();
    }
  });

  const unreadable = [
    { name: 'text that is not JSON', text: '{"format":1,"wor' },
    { name: 'another format', text: '{"format":99,"world":{}}' },
    { name: 'a state without its users', text: '{"format":1,"world":{"orders":[]}}' },
  ];
  for (const { name, text } of unreadable) {
    it(`starts seeded from ${name}, and moves the file aside rather than overwrite it`, async () => {
      const stateFile = newStateFile();
      writeFileSync(stateFile, text);
      const service = await startService({ stateFile });
      try {
        assert.equal(service.stateRestored, false);
        assert.match(service.stateProblem, /could not be read .*moved to .*\.unreadable/);
        assert.equal(readFileSync(`${stateFile}.unreadable`, 'utf8'), text);
        await loginAs(service);
        assert.equal(JSON.parse(readFileSync(stateFile, 'utf8')).format, 1);
      } finally {
        await service.close();
      }
    });
  }

  it('writes nothing while requests change nothing', async () => {
    const stateFile = newStateFile();
    const service = await startService({ stateFile });
    try {
      await ok(service, '/api/trans/shop/plansV2', { shop: 'time' });
      assert.equal(existsSync(stateFile), false);
    } finally {
      await service.close();
    }
  });
});
