import { randomUUID } from 'node:crypto';
import { installerBytes, payPictureBytes } from './files.js';
import { seedGoogle } from './google.js';

const DAY = 86_400_000;
const GB = 1024 ** 3;

export const SERVER_CONFIG_NAMES = ['primary', 'backup', 'spare'];
export const INSTALLER_NAME = 'installer/morvane-setup.bin';
// The picture a payment of the QR-picture kind shows.
export const PAY_PICTURE = 'images/pay-qr.png';

export const RULE_FILES = {
  'rules/in.yaml': 'rules:\n- GEOIP,CN,PROXY\n- MATCH,DIRECT\n',
  'rules/out.yaml': 'rules:\n- GEOIP,CN,DIRECT\n- MATCH,PROXY\n',
  'rules/global.yaml': 'rules:\n- MATCH,PROXY\n',
  'rules/black/in.yaml': 'rules:\n- DOMAIN-SUFFIX,example.com,PROXY\n- MATCH,DIRECT\n',
  'rules/black/out.yaml': 'rules:\n- DOMAIN-SUFFIX,example.net,DIRECT\n- MATCH,PROXY\n',
  'rules/black/global.yaml': 'rules:\n- MATCH,PROXY\n',
};

// The plans on sale. `shop` says which list shows them; `time` is in days
// and `bandwidth` in bytes.
const PLANS = [
  { product_id: 101, name: 'VIP Month', type: 'time', time: 30, bandwidth: 0, class: 1, class_time: 30, node_group: 0, speed_limit: 0, ip_limit: 3, price: 9.9, original_price: 12.9, label: 'Hot', shop: 'time' },
  { product_id: 102, name: 'VIP Quarter', type: 'time', time: 90, bandwidth: 0, class: 1, class_time: 90, node_group: 0, speed_limit: 0, ip_limit: 3, price: 25.5, shop: 'time' },
  { product_id: 103, name: 'Trial Day', type: 'time', time: 1, bandwidth: 0, class: 1, class_time: 1, node_group: 0, speed_limit: 0, ip_limit: 1, price: 0, shop: 'time' },
  { product_id: 201, name: 'Traffic 100 GB', type: 'bandwidth', time: 0, bandwidth: 100 * GB, class: 1, class_time: 0, node_group: 0, speed_limit: 0, ip_limit: 3, price: 5, shop: 'traffic' },
  { product_id: 301, name: 'Combo Month', type: 'tabp', time: 30, bandwidth: 50 * GB, class: 2, class_time: 30, node_group: 0, speed_limit: 0, ip_limit: 3, price: 15, shop: 'time' },
];

const PAY_METHODS = [
  { pay_channel: 'fake-a', pay_type: 'alipay', pay_type_name: 'Alipay', pay_type_title: 'Alipay', open_pay_type: 2, support_pc: true },
  { pay_channel: 'fake-w', pay_type: 'wechat', pay_type_name: 'WeChat Pay', pay_type_title: 'WeChat', open_pay_type: 4 },
  { pay_channel: 'fake-u', pay_type: 'usdt', pay_type_name: 'USDT', pay_type_title: 'USDT (TRC20)', open_pay_type: 5 },
  { pay_channel: 'fake-c', pay_type: 'union_pay', pay_type_name: 'UnionPay', pay_type_title: 'UnionPay', open_pay_type: 2, support_pc: false },
];

// Nodes point at loopback upstream proxies so that a local proxy core can
// really carry traffic through them. `class` is the plan class a user needs.
// nodeCount above the three seeded nodes adds open nodes in turn over both
// upstreams, nations, labels and filters: a big account's list.
function serverList(base, route, upstreams, nodeCount = 3) {
  const nodes = [
    { id: 1, name: `${route === 0 ? 'HK' : 'CN'} Socks 01`, nation: route === 0 ? 'hk' : 'cn', node_status: 2, delay: [60, 90], labels: [1], filters: [2], type: 'socks5', server: '127.0.0.1', port: upstreams.socks, udp: true, class: 0 },
    { id: 2, name: `${route === 0 ? 'JP' : 'CN'} Http 02`, nation: route === 0 ? 'jp' : 'cn', node_status: 2, delay: [80, 120], labels: [], filters: [2], type: 'http', server: '127.0.0.1', port: upstreams.http, class: 0 },
    { id: 3, name: `${route === 0 ? 'US' : 'CN'} VIP 03`, nation: route === 0 ? 'us' : 'cn', node_status: 2, delay: [150, 200], labels: [1, 2], filters: [3], type: 'socks5', server: '127.0.0.1', port: upstreams.socks, udp: true, class: 2 },
  ];
  for (let id = nodes.length + 1; id <= nodeCount; id++) nodes.push(extraNode(id, upstreams));
  return {
    test_url: `${base}/generate_204`,
    nodes,
    labels: [
      { id: 1, code: 'netflix', name: 'Netflix' },
      { id: 2, code: 'chatgpt', name: 'ChatGPT' },
    ],
    filters: [
      { id: 2, name: 'Asia' },
      { id: 3, name: 'America' },
    ],
  };
}

const EXTRA_NATIONS = [['hk', 2], ['jp', 2], ['sg', 2], ['us', 3], ['ca', 3], ['de', 0], ['gb', 0]];

function extraNode(id, upstreams) {
  const [nation, filter] = EXTRA_NATIONS[id % EXTRA_NATIONS.length];
  const http = id % 2 === 0;
  return {
    id,
    name: `${nation.toUpperCase()} ${http ? 'Http' : 'Socks'} ${String(id).padStart(4, '0')}`,
    nation,
    node_status: 2,
    delay: [40 + (id % 50), 90 + (id % 50)],
    labels: id % 3 === 0 ? [1] : id % 3 === 1 ? [2] : [],
    filters: filter ? [filter] : [],
    ...(http ? { type: 'http', port: upstreams.http } : { type: 'socks5', port: upstreams.socks, udp: true }),
    server: '127.0.0.1',
    class: 0,
  };
}

function user(fields, now) {
  return {
    uuid: randomUUID(),
    node_group: 0,
    u: 0,
    d: 0,
    is_bind_parent: false,
    set_password: true,
    is_guest: false,
    is_black: false,
    balance: 0,
    wallet_address: undefined,
    register_time: now - 100 * DAY,
    messages: [],
    traffic_logs: [],
    balance_logs: [],
    rebate_logs: [],
    withdraw_orders: [],
    card_logs: [],
    lottery_drawn: false,
    rebate_ratio: undefined,
    first_rebate_ratio: undefined,
    ...fields,
  };
}

export function seedWorld({ base, now, upstreams, files, nodeCount }) {
  for (const [name, text] of Object.entries(RULE_FILES)) files.put(name, text, 'application/yaml');
  files.put(INSTALLER_NAME, installerBytes());
  files.put(PAY_PICTURE, payPictureBytes(), 'image/png');

  const ruleUrls = (prefix) => ({
    in: files.url(base, `${prefix}in.yaml`),
    out: files.url(base, `${prefix}out.yaml`),
    global: files.url(base, `${prefix}global.yaml`),
  });

  const alice = user(
    {
      user_id: 1001, account: 'alice', email: 'alice@example.com', phone: '13800000001', password: 'alice123',
      node_class: 1, expire_time_v2: now + 30 * DAY, transfer_enable: 200 * GB, u: 3 * GB, d: 12 * GB,
      billing_type: 0, invite_code: 'ALICE1', balance: 50, rebate_ratio: 0.1, first_rebate_ratio: 0.2,
    },
    now,
  );
  alice.messages = [1, 2, 3].map((i) => ({ title: `Message ${i}`, content: `Body of message ${i}`, create_time: now - i * DAY, read: i === 3 }));
  alice.traffic_logs = Array.from({ length: 45 }, (_, i) => ({ id: 45 - i, time: now - i * DAY, traffic: (i + 1) * 10 * 1024 ** 2 }));
  alice.balance_logs = Array.from({ length: 25 }, (_, i) => ({ id: 25 - i, desc: i % 2 ? 'Rebate' : 'Purchase', amount: i % 2 ? 1.5 : -2, create_time: now - i * DAY }));
  alice.rebate_logs = Array.from({ length: 25 }, (_, i) => ({ id: 25 - i, account: `friend${i}`, amount: 10, rebate_ratio: 0.1, rebate_amount: 1, create_time: now - i * DAY }));

  const bob = user(
    {
      user_id: 1002, account: 'bob', email: 'bob@example.com', phone: '13800000002', password: 'bob12345',
      node_class: 0, expire_time_v2: now - DAY, transfer_enable: 10 * GB, u: 6 * GB, d: 5 * GB,
      billing_type: 2, invite_code: 'BOB002', register_time: now - 10 * DAY,
    },
    now,
  );
  const carol = user(
    {
      user_id: 1003, account: 'carol', email: 'carol@example.com', password: 'carol123', node_class: 1,
      expire_time_v2: -1, transfer_enable: 0, billing_type: 0, invite_code: 'CAROL3', is_black: true,
      google: 'google-carol', inviter: 1001, is_bind_parent: true,
    },
    now,
  );

  return {
    base,
    users: new Map([alice, bob, carol].map((u) => [u.user_id, u])),
    tokens: new Map(),
    registrationTokens: new Map(),
    h5Tokens: new Set(),
    uploadTokens: new Map(),
    codes: new Map(),
    nextUserId: 1100,
    nextOrderId: 5000,
    nextInvoiceId: 7000,
    serverConfig: {
      apiServer: base,
      version: {
        linux: { versionName: '0.0.1', must: false, downloadUrls: [files.url(base, INSTALLER_NAME, { mirror: 1 }), files.url(base, INSTALLER_NAME, { mirror: 2 })], content: 'Bug fixes and improvements.' },
      },
      userAgreement: `${base}/pages/agreement`,
      privacyPolicy: `${base}/pages/privacy`,
      officialWebsite: `${base}/pages/home`,
    },
    serverConfigNames: [...SERVER_CONFIG_NAMES],
    apiConfig: {
      is_email_register: true, is_email_verify: true, mail_filter_mode: 0, mail_filter_list: [],
      is_phone_register: true, is_phone_verify: true, is_invite_force: false, is_skip_third_register_invite: false,
      is_account_login: true, is_phone_code_login: true, is_google_login: true,
      min_withdraw_amount: 10, pop_vip_activity_day: 3,
      faq_url: `${base}/pages/faq`, common_use_url: `${base}/pages/common`, common_problem_url: `${base}/pages/support`,
      invite_url: `${base}/pages/invite`, register_reward_time: 1800, invite_reward_time: 7200,
      available_routes: [0, 1], billing_type: 0, time_shop: true, traffic_shop: true, close_switch: true, display_coupon: true,
      rule: ruleUrls('rules/'), black_rule: ruleUrls('rules/black/'),
    },
    servers: { 0: serverList(base, 0, upstreams, nodeCount), 1: serverList(base, 1, upstreams, nodeCount) },
    notices: [
      { title: 'Welcome', content: '<p>Welcome to the service. <a href="https://example.com/news">News</a></p>', notify_time: now - DAY, popup: true },
      { title: 'Maintenance', content: '<p>Short maintenance on Sunday.</p>', notify_time: now - 2 * DAY, popup: false },
    ],
    banners: [
      { cover: `${base}/files/images/pay-qr.png`, app: { jump_path: 'shop' } },
      { cover: `${base}/files/images/pay-qr.png`, browser: { jump_type: 0, jump_path: `${base}/pages/promo`, need_login: true } },
    ],
    activities: {
      6: { status: true, content: [{ target: 101, desc: '+3 days' }, { target: 999, desc: 'gone plan' }] },
      7: { status: true, content: [{ target: 102, desc: '+7 days' }] },
    },
    lottery: { status: true, desc: 'One draw per account.', prize: '1 day VIP' },
    agentDesc: 'Invite friends and earn a share of what they pay.',
    plans: PLANS,
    payMethods: PAY_METHODS,
    coupons: [
      { coupon_code: 'SAVE5', coupon_type: 'fixed', coupon_value: 5, desc: '5 off', expire_time: now + 30 * DAY },
      { coupon_code: 'HALF', coupon_type: 'percentage', coupon_value: 50, products_limit: [101, 102], desc: 'Half price', expire_time: now + 30 * DAY },
    ],
    cardExchange: { open: true, desc: 'Redeem a card code for a plan.' },
    cards: new Map([['CARD-0001', 101], ['CARD-0002', 201]]),
    orders: [],
    invoices: new Map(),
    uploads: [],
    payPictureUrl: files.url(base, PAY_PICTURE),
    google: seedGoogle(),
  };
}
