import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { after, before, beforeEach, describe, it } from 'node:test';
import { ENDPOINTS } from '../src/index.js';
import { api, control, loginAs, startService } from './helpers.js';

let service;
before(async () => {
  service = await startService({ upstreams: { socks: 11080, http: 18888 } });
});
after(() => service.close());
beforeEach(() => control(service, 'POST', '/reset'));

const ok = async (path, form, token) => {
  const reply = await api(service, path, form, { token });
  assert.equal(reply.json?.ret, 1, `${path}: ${reply.text}`);
  return reply.json.data;
};
const code = async (target) => (await control(service, 'GET', '/codes')).body[target];

describe('read endpoints answer their records', () => {
  // Path, form, and a check of the data.
  const reads = [
    ['/api/user/info', {}, (d) => assert.equal(d.account, 'alice')],
    ['/api/user/invite/info', {}, (d) => assert.deepEqual(d, { invite_code: 'ALICE1', invite_num: 1 })],
    ['/api/user/invite/list', { page: 1, num: 20 }, (d) => assert.equal(d.users[0].account, 'carol')],
    ['/api/user/message/unread', {}, (d) => assert.deepEqual(d, { unread: 2 })],
    ['/api/user/agent/desc', {}, (d) => assert.equal(typeof d.desc, 'string')],
    ['/api/user/agent/info', {}, (d) => assert.deepEqual(d, { rebate_ratio: 0.1, first_rebate_ratio: 0.2 })],
    ['/api/user/agent/rebateLogs', { num: 20 }, (d) => assert.equal(d.logs.length, 20)],
    ['/api/user/account/balance', {}, (d) => assert.deepEqual(d, { balance: 50 })],
    ['/api/user/account/logs', { num: 20, last_id: 6 }, (d) => assert.deepEqual(d.logs.map((l) => l.id), [5, 4, 3, 2, 1])],
    ['/api/user/account/wallet', {}, (d) => assert.deepEqual(d, {})],
    ['/api/user/account/withdrawOrders', {}, (d) => assert.deepEqual(d, { orders: [] })],
    ['/api/user/passport/h5/credentials', {}, (d) => assert.match(d.token, /^[0-9a-f]{32}$/)],
    ['/api/user/passport/quickLoginInfo', { redirect: 'shop' }, (d) => assert.match(d.url, /\/pages\/quick-login\?code=[0-9a-f]{32}&redirect=shop$/)],
    ['/api/hall/notices', {}, (d) => assert.equal(d.notices[0].popup, true)],
    ['/api/hall/bannersV2', {}, (d) => assert.deepEqual(d.banners[0].app, { jump_path: 'shop' })],
    ['/api/hall/activity/6', {}, (d) => assert.equal(d.content[0].target, 101)],
    ['/api/hall/activity/7', {}, (d) => assert.equal(d.status, true)],
    ['/api/hall/activity/lottery/desc', {}, (d) => assert.equal(d.status, true)],
    ['/api/trans/shop/plansV2', { shop: 'traffic' }, (d) => assert.deepEqual(d.plans.map((p) => p.product_id), [201])],
    ['/api/trans/shop/plansById', { product_ids: '[102,999,101]' }, (d) => assert.deepEqual(d.plans.map((p) => p.product_id), [101, 102])],
    ['/api/trans/shop/coupons', {}, (d) => assert.equal(d.coupons.length, 2)],
    ['/api/trans/shop/verifyCoupon', { product_id: 101, coupon_code: 'HALF' }, (d) => assert.deepEqual(d, { discount: 4.95 })],
    ['/api/trans/shop/payTypesV2', { amount: 9.9 }, (d) => assert.deepEqual(d.pay_methods.map((m) => m.pay_type), ['alipay', 'wechat', 'usdt', 'union_pay'])],
    ['/api/trans/shop/orders', {}, (d) => assert.deepEqual(d, { orders: [] })],
    ['/api/trans/shop/card/exchangeInfo', {}, (d) => assert.equal(d.open, true)],
    ['/api/trans/shop/card/buyUrl', { product_id: 101 }, (d) => assert.match(d.buy_url, /product=101$/)],
    ['/api/trans/shop/card/exchangeLogs', {}, (d) => assert.deepEqual(d, { logs: [] })],
    ['/api/base/config', {}, (d) => assert.deepEqual(d.available_routes, [0, 1]), { noToken: true }],
    ['/api/base/uploadInfo', { suffix: '.log.zip' }, (d) => assert.match(d.key, /^logs\/1001\/\d+\.log\.zip$/)],
    ['/api/base/activate', {}, (d) => assert.equal(d, undefined)],
  ];
  for (const [path, form, check, options] of reads) {
    it(path, async () => {
      const token = options?.noToken ? undefined : await loginAs(service);
      check(await ok(path, form, token));
    });
  }
});

describe('server lists', () => {
  it('locks nodes above the user class and carries loopback upstreams', async () => {
    const anonymous = await ok('/api/hall/servers', { route: 0 });
    assert.deepEqual(anonymous.nodes.map((n) => n.node_status), [2, 2, 0]);
    assert.deepEqual(anonymous.nodes.map((n) => [n.type, n.server, n.port]), [['socks5', '127.0.0.1', 11080], ['http', '127.0.0.1', 18888], ['socks5', '127.0.0.1', 11080]]);
    assert.ok(anonymous.nodes.every((n) => n.available === true && !('class' in n)));
    assert.equal(anonymous.test_url, `${service.url}/generate_204`);
    assert.equal((await fetch(anonymous.test_url)).status, 204);
    await control(service, 'PATCH', '/users/1001', { node_class: 2 });
    const vip = await ok('/api/hall/servers', { route: 1 }, await loginAs(service));
    assert.deepEqual(vip.nodes.map((n) => n.node_status), [2, 2, 2]);
    assert.match(vip.nodes[0].name, /^CN /);
  });

  it('seeds a big account of any size with unique names over both upstreams', async () => {
    const big = await startService({ upstreams: { socks: 11080, http: 18888 }, nodeCount: 2400 });
    try {
      const { nodes } = (await api(big, '/api/hall/servers', { route: 0 })).json.data;
      assert.equal(nodes.length, 2400);
      assert.equal(new Set(nodes.map((n) => n.name)).size, 2400);
      assert.deepEqual(new Set(nodes.map((n) => n.port)), new Set([11080, 18888]));
      assert.ok(nodes.slice(3).every((n) => n.node_status === 2));
    } finally {
      await big.close();
    }
  });

  it('refuses an unknown route', async () => {
    assert.equal((await api(service, '/api/hall/servers', { route: 7 })).json.ret, 0);
  });
});

describe('accounts', () => {
  it('registers by e-mail with a sent code and an invitation', async () => {
    assert.equal((await api(service, '/api/base/emailCode', { email: 'bad' })).json.ret, 0);
    await ok('/api/base/emailCode', { email: 'dave@example.com' });
    const form = { email: 'dave@example.com', password: 'dave1234', verify_code: await code('dave@example.com'), invite_code: 'ALICE1' };
    const { token } = await ok('/api/user/passport/register', form);
    const info = await ok('/api/user/info', {}, token);
    assert.equal(info.email, 'dave@example.com');
    assert.equal(info.is_bind_parent, true);
    assert.equal((await api(service, '/api/user/passport/register', form)).json.ret, 0, 'the same address twice');
  });

  it('registers by phone and refuses a used code', async () => {
    await ok('/api/base/phoneCode', { phone: '13900000009' });
    const form = { phone: '13900000009', password: 'phone123', verify_code: await code('13900000009') };
    await ok('/api/user/passport/registerByPhone', form);
    await ok('/api/user/passport/loginByPhone', { phone: '13900000009', password: 'phone123' });
    assert.deepEqual((await api(service, '/api/user/passport/findPasswordByPhone', { ...form, password: 'new12345' })).json, { ret: 0, msg: 'Wrong verification code' });
  });

  it('answers 107 with a registration token for an unknown phone or Google identity', async () => {
    await ok('/api/base/phoneCode', { phone: '13900000010' });
    const phoneReply = await api(service, '/api/user/passport/loginByPhoneCode', { phone: '13900000010', verify_code: await code('13900000010') });
    assert.equal(phoneReply.json.ret, 107);
    const { token } = await ok('/api/user/passport/registerByPhoneCode', { token: phoneReply.json.data.token });
    assert.equal((await ok('/api/user/info', {}, token)).phone, '13900000010');

    const googleReply = await api(service, '/api/user/passport/loginByGoogle', { payload: 'google-erin' });
    assert.equal(googleReply.json.ret, 107);
    await ok('/api/user/passport/registerByGoogle', { token: googleReply.json.data.token, invite_code: 'BOB002' });
    await ok('/api/user/passport/loginByGoogle', { payload: 'google-erin' });
    await ok('/api/user/passport/loginByGoogle', { payload: 'google-carol' });
    assert.equal((await api(service, '/api/user/passport/registerByGoogle', { token: googleReply.json.data.token })).json.ret, 0);
  });

  it('forces an invitation code when the configuration says so', async () => {
    await control(service, 'PATCH', '/world', { apiConfig: { is_invite_force: true } });
    assert.deepEqual((await api(service, '/api/user/passport/registerByGuest', {})).json, { ret: 0, msg: 'Invitation code required' });
    const { token } = await ok('/api/user/passport/registerByGuest', { invite_code: 'ALICE1' });
    assert.equal((await ok('/api/user/info', {}, token)).is_guest, true);
  });

  it('logs in three ways and refuses a wrong password', async () => {
    await ok('/api/user/passport/login', { email: 'alice@example.com', password: 'alice123' });
    await ok('/api/user/passport/loginByPhone', { phone: '13800000001', password: 'alice123' });
    await ok('/api/user/passport/loginByAccount', { account: 'alice', password: 'alice123' });
    assert.deepEqual((await api(service, '/api/user/passport/login', { email: 'alice@example.com', password: 'nope123' })).json, { ret: 0, msg: 'Wrong account or password' });
  });

  it('changes, sets and recovers passwords and binds addresses', async () => {
    const token = await loginAs(service);
    assert.equal((await api(service, '/api/user/updatePassword', { new_password: 'x1234567', old_password: 'wrong' }, { token })).json.ret, 0);
    await ok('/api/user/updatePassword', { new_password: 'x1234567', old_password: 'alice123' }, token);
    await ok('/api/user/setPassword', { password: 'y1234567' }, token);
    await ok('/api/base/emailCode', { email: 'alice2@example.com' });
    await ok('/api/user/bindEmail', { email: 'alice2@example.com', password: 'z1234567', verify_code: await code('alice2@example.com') }, token);
    await ok('/api/base/phoneCode', { phone: '13800000099' });
    await ok('/api/user/bindPhone', { phone: '13800000099', password: 'z1234567', verify_code: await code('13800000099') }, token);
    await ok('/api/base/emailCode', { email: 'alice2@example.com' });
    await ok('/api/user/passport/findPassword', { email: 'alice2@example.com', password: 'w1234567', verify_code: await code('alice2@example.com') });
    await ok('/api/user/passport/loginByPhone', { phone: '13800000099', password: 'w1234567' });
  });

  it('binds an invitation once, never to oneself', async () => {
    const token = await loginAs(service, 'bob');
    assert.equal((await api(service, '/api/user/invite/bind', { invite_code: 'BOB002' }, { token })).json.ret, 0);
    await ok('/api/user/invite/bind', { invite_code: 'ALICE1' }, token);
    assert.equal((await api(service, '/api/user/invite/bind', { invite_code: 'ALICE1' }, { token })).json.ret, 0);
  });

  it('closes an account for good', async () => {
    const token = await loginAs(service, 'bob');
    await ok('/api/user/passport/close', {}, token);
    assert.equal((await api(service, '/api/user/info', {}, { token })).json.ret, 100);
    assert.equal((await api(service, '/api/user/passport/loginByAccount', { account: 'bob', password: 'bob12345' })).json.ret, 0);
  });
});

describe('messages, logs and lottery', () => {
  it('reading the messages clears the unread count', async () => {
    const token = await loginAs(service);
    assert.equal((await ok('/api/user/message/list', {}, token)).messages.length, 3);
    assert.deepEqual(await ok('/api/user/message/unread', {}, token), { unread: 0 });
  });

  it('pages traffic logs by last id', async () => {
    const token = await loginAs(service);
    const pages = [];
    let lastId;
    for (let i = 0; i < 5; i++) {
      const { logs } = await ok('/api/user/traffic/logs', { num: 20, last_id: lastId }, token);
      pages.push(logs.length);
      if (logs.length < 20) break;
      lastId = logs.at(-1).id;
    }
    assert.deepEqual(pages, [20, 20, 5]);
  });

  it('draws once, and not while closed', async () => {
    const token = await loginAs(service);
    const before = (await ok('/api/user/info', {}, token)).expire_time_v2;
    assert.deepEqual(await ok('/api/hall/activity/lottery/start', {}, token), { desc: '1 day VIP' });
    assert.equal((await ok('/api/user/info', {}, token)).expire_time_v2 - before, 86_400_000);
    assert.equal((await api(service, '/api/hall/activity/lottery/start', {}, { token })).json.ret, 109);
    await control(service, 'PATCH', '/world', { lottery: { status: false } });
    assert.equal((await api(service, '/api/hall/activity/lottery/start', {}, { token: await loginAs(service, 'bob') })).json.ret, 108);
  });
});

describe('wallet', () => {
  it('withdraws only with a bound address, above the minimum and within the balance', async () => {
    const token = await loginAs(service);
    const withdraw = async (amount) => (await api(service, '/api/user/account/withdraw', { amount }, { token })).json;
    assert.deepEqual(await withdraw(20), { ret: 0, msg: 'No wallet address bound' });
    await ok('/api/user/account/bindWallet', { wallet_address: 'TXYZ' }, token);
    assert.equal((await api(service, '/api/user/account/bindWallet', { wallet_address: 'TABC' }, { token })).json.ret, 0);
    assert.deepEqual(await withdraw(5), { ret: 0, msg: 'At least 10' });
    assert.deepEqual(await withdraw(51), { ret: 0, msg: 'Balance too low' });
    assert.equal((await withdraw(20)).ret, 1);
    assert.deepEqual(await ok('/api/user/account/balance', {}, token), { balance: 30 });
    const { orders } = await ok('/api/user/account/withdrawOrders', {}, token);
    assert.deepEqual(orders.map((o) => [o.amount, o.state]), [[20, 0]]);
  });
});

describe('shop', () => {
  it('pays an order outside and activates it when the invoice is marked paid', async () => {
    const token = await loginAs(service, 'bob');
    const { invoice_id: invoiceId, gateway_pay_price: price } = await ok('/api/trans/shop/submitOrder', { product_id: 101, coupon_code: 'SAVE5' }, token);
    assert.equal(price, 4.9);
    assert.equal((await api(service, '/api/trans/shop/payOrder', { invoice_id: invoiceId }, { token })).json.ret, 105);
    const pay = await ok('/api/trans/shop/payOrder', { invoice_id: invoiceId, pay_channel: 'fake-w', pay_type: 'wechat' }, token);
    assert.equal(pay.need_out_pay, true);
    assert.equal(pay.open_pay_type, 4);
    let [order] = (await ok('/api/trans/shop/orders', {}, token)).orders;
    assert.deepEqual([order.status, order.invoice_status, order.coupon_pay_price, order.coupon_code], ['pending_payment', 'unpaid', 5, 'SAVE5']);
    await control(service, 'POST', '/clock', { now: 1_900_000_000_000 });
    assert.deepEqual((await control(service, 'POST', '/invoices/pay', {})).body, { invoice_id: invoiceId, status: 'paid_gateway' });
    [order] = (await ok('/api/trans/shop/orders', {}, token)).orders;
    assert.deepEqual([order.status, order.invoice_status, order.invoice_pay_time], ['activated', 'paid_gateway', 1_900_000_000_000]);
    const info = await ok('/api/user/info', {}, token);
    assert.deepEqual([info.node_class, info.billing_type, info.expire_time_v2], [1, 0, 1_900_000_000_000 + 30 * 86_400_000]);
    assert.deepEqual(await ok('/api/trans/shop/payOrder', { invoice_id: invoiceId }, token), { need_out_pay: false, open_pay_type: 0, pay_session: '' });
  });

  it('settles a free order at submission and pays from the balance first', async () => {
    const token = await loginAs(service);
    assert.equal((await ok('/api/trans/shop/submitOrder', { product_id: 103 }, token)).gateway_pay_price, 0);
    const { gateway_pay_price: rest } = await ok('/api/trans/shop/submitOrder', { product_id: 102 }, token);
    assert.equal(rest, 0, 'a balance of 50 covers 25.5');
    assert.deepEqual(await ok('/api/user/account/balance', {}, token), { balance: 24.5 });
    const orders = (await ok('/api/trans/shop/orders', {}, token)).orders;
    assert.deepEqual(orders.map((o) => [o.plan.product_id, o.invoice_status, o.balance_pay_price]), [[102, 'paid_balance', 25.5], [103, 'paid_balance', 0]]);
  });

  it('cancels only unpaid orders and gives the balance back', async () => {
    const token = await loginAs(service);
    await control(service, 'PATCH', '/users/1001', { balance: 1 });
    const { invoice_id: invoiceId } = await ok('/api/trans/shop/submitOrder', { product_id: 201 }, token);
    const [order] = (await ok('/api/trans/shop/orders', {}, token)).orders;
    assert.equal(order.invoice_id, invoiceId);
    await ok('/api/trans/shop/cancelOrder', { order_id: order.order_id }, token);
    assert.deepEqual(await ok('/api/user/account/balance', {}, token), { balance: 1 });
    assert.equal((await api(service, '/api/trans/shop/cancelOrder', { order_id: order.order_id }, { token })).json.ret, 0);
  });

  it('exchanges a card once', async () => {
    const token = await loginAs(service, 'bob');
    await ok('/api/trans/shop/card/exchange', { card_no: ' CARD-0002 ' }, token);
    assert.equal((await api(service, '/api/trans/shop/card/exchange', { card_no: 'CARD-0002' }, { token })).json.ret, 0);
    const { logs } = await ok('/api/trans/shop/card/exchangeLogs', {}, token);
    assert.deepEqual(logs.map((l) => [l.plan.product_id, l.status]), [[201, 'carried']]);
    assert.equal((await ok('/api/user/info', {}, token)).billing_type, 1);
  });

  it('answers a QR-picture payment with a real picture whose address carries its SHA-256', async () => {
    const token = await loginAs(service, 'bob');
    const { invoice_id: invoiceId } = await ok('/api/trans/shop/submitOrder', { product_id: 201, coupon_code: '' }, token);
    const pay = await ok('/api/trans/shop/payOrder', { invoice_id: invoiceId, pay_channel: 'fake-u', pay_type: 'usdt' }, token);
    assert.equal(pay.open_pay_type, 5);
    const response = await fetch(pay.pay_session);
    const bytes = Buffer.from(await response.arrayBuffer());
    assert.equal(response.headers.get('content-type'), 'image/png');
    assert.equal(new URL(pay.pay_session).searchParams.get('sha256'), createHash('sha256').update(bytes).digest('hex'));
    // Signature, then the header chunk of a 64 x 64 picture.
    assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
    assert.deepEqual([bytes.toString('ascii', 12, 16), bytes.readUInt32BE(16), bytes.readUInt32BE(20)], ['IHDR', 64, 64]);
  });

  it('refuses coupons that do not apply', async () => {
    const token = await loginAs(service);
    for (const [product, coupon] of [[201, 'HALF'], [101, 'NOPE']]) {
      assert.equal((await api(service, '/api/trans/shop/verifyCoupon', { product_id: product, coupon_code: coupon }, { token })).json.ret, 0);
    }
  });
});

describe('log upload', () => {
  it('takes the multipart upload announced by uploadInfo', async () => {
    const { url, token, key } = await ok('/api/base/uploadInfo', { suffix: '.log.zip' });
    const form = new FormData();
    form.set('key', key);
    form.set('token', token);
    form.set('file', new Blob([Buffer.from('zip bytes')]), 'logs.zip');
    const response = await fetch(url, { method: 'POST', body: form });
    assert.deepEqual(await response.json(), { key, hash: createHash('sha256').update('zip bytes').digest('hex') });
    const [upload] = (await control(service, 'GET', '/uploads')).body;
    assert.deepEqual([upload.key, upload.size, upload.fileName, Buffer.from(upload.content, 'base64').toString()], [key, 9, 'logs.zip', 'zip bytes']);
    form.set('token', 'wrong');
    assert.equal((await fetch(url, { method: 'POST', body: form })).status, 401);
  });
});

it('every endpoint of the service is exercised by the suite', () => {
  const folder = new URL('./', import.meta.url);
  const source = readdirSync(folder).filter((f) => f.endsWith('.test.js')).map((f) => readFileSync(new URL(f, folder), 'utf8')).join('\n');
  const missing = Object.keys(ENDPOINTS).filter((path) => !source.includes(`'${path}'`));
  assert.deepEqual(missing, []);
});
