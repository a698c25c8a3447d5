import { fail } from '../errors.js';
import {
  bindInviter, checkPassword, createUser, findUser, infoBean, inviteesOf, inviterOf, issueToken,
  newToken, registrationToken, takeCode, takeRegistration,
} from './accounts.js';

const page = (list, num, lastId) => {
  const size = Number(num);
  if (!Number.isInteger(size) || size <= 0) throw fail('num must be a positive integer');
  const after = lastId === undefined ? Infinity : Number(lastId);
  if (Number.isNaN(after)) throw fail('last_id must be a number');
  return list.filter((e) => e.id < after).slice(0, size);
};

const login = (world, user, password) => {
  if (!user || user.password !== password) throw fail('Wrong account or password');
  return issueToken(world, user);
};

// Endpoints under /api/user. `auth`: "user" needs a valid token, "none"
// ignores it. `required` and `optional` name the form fields.
export const userEndpoints = {
  '/api/user/info': { auth: 'user', handle: ({ user }) => infoBean(user) },
  '/api/user/updatePassword': {
    auth: 'user', required: ['new_password', 'old_password'],
    handle: ({ user, form }) => {
      if (user.password !== form.old_password) throw fail('Wrong old password');
      checkPassword(form.new_password);
      user.password = form.new_password;
    },
  },
  '/api/user/bindEmail': {
    auth: 'user', required: ['email', 'password', 'verify_code'],
    handle: ({ world, user, form }) => {
      if (findUser(world, (u) => u.email === form.email && u !== user)) throw fail('E-mail already in use');
      takeCode(world, form.email, form.verify_code, world.apiConfig.is_email_verify);
      checkPassword(form.password);
      Object.assign(user, { email: form.email, password: form.password, set_password: true });
    },
  },
  '/api/user/bindPhone': {
    auth: 'user', required: ['phone', 'password', 'verify_code'],
    handle: ({ world, user, form }) => {
      if (findUser(world, (u) => u.phone === form.phone && u !== user)) throw fail('Phone already in use');
      takeCode(world, form.phone, form.verify_code, world.apiConfig.is_phone_verify);
      checkPassword(form.password);
      Object.assign(user, { phone: form.phone, password: form.password, set_password: true });
    },
  },
  '/api/user/setPassword': {
    auth: 'user', required: ['password'],
    handle: ({ user, form }) => {
      checkPassword(form.password);
      Object.assign(user, { password: form.password, set_password: true });
    },
  },
  '/api/user/passport/register': {
    auth: 'none', required: ['email', 'password'], optional: ['verify_code', 'invite_code'],
    handle: ({ world, now, form }) => {
      if (findUser(world, (u) => u.email === form.email)) throw fail('E-mail already registered');
      takeCode(world, form.email, form.verify_code, world.apiConfig.is_email_verify);
      checkPassword(form.password);
      const inviter = inviterOf(world, form.invite_code, world.apiConfig.is_invite_force);
      return issueToken(world, createUser(world, now, { account: form.email, email: form.email, password: form.password }, inviter));
    },
  },
  '/api/user/passport/registerByPhone': {
    auth: 'none', required: ['phone', 'password'], optional: ['verify_code', 'invite_code'],
    handle: ({ world, now, form }) => {
      if (findUser(world, (u) => u.phone === form.phone)) throw fail('Phone already registered');
      takeCode(world, form.phone, form.verify_code, world.apiConfig.is_phone_verify);
      checkPassword(form.password);
      const inviter = inviterOf(world, form.invite_code, world.apiConfig.is_invite_force);
      return issueToken(world, createUser(world, now, { account: form.phone, phone: form.phone, password: form.password }, inviter));
    },
  },
  '/api/user/passport/registerByGuest': {
    auth: 'none', optional: ['invite_code'],
    handle: ({ world, now, form }) => {
      const inviter = inviterOf(world, form.invite_code, world.apiConfig.is_invite_force);
      return issueToken(world, createUser(world, now, { is_guest: true }, inviter));
    },
  },
  '/api/user/passport/registerByPhoneCode': {
    auth: 'none', required: ['token'], optional: ['invite_code'],
    handle: ({ world, now, form }) => {
      const inviter = inviterOf(world, form.invite_code, world.apiConfig.is_invite_force && !world.apiConfig.is_skip_third_register_invite);
      const { phone } = takeRegistration(world, form.token, 'phone');
      return issueToken(world, createUser(world, now, { account: phone, phone }, inviter));
    },
  },
  '/api/user/passport/registerByGoogle': {
    auth: 'none', required: ['token'], optional: ['invite_code'],
    handle: ({ world, now, form }) => {
      const inviter = inviterOf(world, form.invite_code, world.apiConfig.is_invite_force && !world.apiConfig.is_skip_third_register_invite);
      const { google } = takeRegistration(world, form.token, 'google');
      return issueToken(world, createUser(world, now, { account: `${google}@google`, email: `${google}@google.test`, google }, inviter));
    },
  },
  '/api/user/passport/login': {
    auth: 'none', required: ['email', 'password'],
    handle: ({ world, form }) => login(world, findUser(world, (u) => u.email === form.email), form.password),
  },
  '/api/user/passport/loginByPhone': {
    auth: 'none', required: ['phone', 'password'],
    handle: ({ world, form }) => login(world, findUser(world, (u) => u.phone === form.phone), form.password),
  },
  '/api/user/passport/loginByAccount': {
    auth: 'none', required: ['account', 'password'],
    handle: ({ world, form }) => login(world, findUser(world, (u) => u.account === form.account), form.password),
  },
  '/api/user/passport/loginByPhoneCode': {
    auth: 'none', required: ['phone', 'verify_code'],
    handle: ({ world, form }) => {
      takeCode(world, form.phone, form.verify_code);
      const user = findUser(world, (u) => u.phone === form.phone);
      if (!user) throw registrationToken(world, { kind: 'phone', phone: form.phone });
      return issueToken(world, user);
    },
  },
  // The payload stands for a Firebase ID token; this service takes its text
  // as the Google identity itself.
  '/api/user/passport/loginByGoogle': {
    auth: 'none', required: ['payload'],
    handle: ({ world, form }) => {
      const user = findUser(world, (u) => u.google === form.payload);
      if (!user) throw registrationToken(world, { kind: 'google', google: form.payload });
      return issueToken(world, user);
    },
  },
  '/api/user/passport/logout': {
    auth: 'user', handle: ({ world, token }) => void world.tokens.delete(token),
  },
  '/api/user/passport/findPassword': {
    auth: 'none', required: ['email', 'password', 'verify_code'],
    handle: ({ world, form }) => {
      const user = findUser(world, (u) => u.email === form.email);
      if (!user) throw fail('E-mail not registered');
      takeCode(world, form.email, form.verify_code);
      checkPassword(form.password);
      Object.assign(user, { password: form.password, set_password: true });
    },
  },
  '/api/user/passport/findPasswordByPhone': {
    auth: 'none', required: ['phone', 'password', 'verify_code'],
    handle: ({ world, form }) => {
      const user = findUser(world, (u) => u.phone === form.phone);
      if (!user) throw fail('Phone not registered');
      takeCode(world, form.phone, form.verify_code);
      checkPassword(form.password);
      Object.assign(user, { password: form.password, set_password: true });
    },
  },
  '/api/user/passport/quickLoginInfo': {
    auth: 'user', optional: ['redirect'],
    handle: ({ world, form }) => {
      if (form.redirect !== undefined && !['invite', 'shop'].includes(form.redirect)) throw fail('Unknown redirect');
      const code = newToken();
      world.h5Tokens.add(code);
      const query = new URLSearchParams({ code, ...(form.redirect ? { redirect: form.redirect } : {}) });
      return { url: `${world.base}/pages/quick-login?${query}` };
    },
  },
  '/api/user/passport/close': {
    auth: 'user',
    handle: ({ world, user }) => {
      world.users.delete(user.user_id);
      for (const [token, id] of world.tokens) if (id === user.user_id) world.tokens.delete(token);
    },
  },
  '/api/user/passport/h5/credentials': {
    auth: 'user',
    handle: ({ world }) => {
      const token = newToken();
      world.h5Tokens.add(token);
      return { token };
    },
  },
  '/api/user/invite/bind': {
    auth: 'user', required: ['invite_code'],
    handle: ({ world, user, now, form }) => bindInviter(world, user, inviterOf(world, form.invite_code, true), now),
  },
  '/api/user/invite/info': {
    auth: 'user', handle: ({ world, user }) => ({ invite_code: user.invite_code, invite_num: inviteesOf(world, user).length }),
  },
  '/api/user/invite/list': {
    auth: 'user', required: ['page', 'num'],
    handle: ({ world, user, form }) => {
      const number = Number(form.page);
      const size = Number(form.num);
      if (!Number.isInteger(number) || number < 1 || !Number.isInteger(size) || size < 1) throw fail('Bad page');
      const users = inviteesOf(world, user).map((u) => ({ account: u.account, register_time: u.register_time }));
      return { users: users.slice((number - 1) * size, number * size) };
    },
  },
  '/api/user/message/unread': {
    auth: 'user', handle: ({ user }) => ({ unread: user.messages.filter((m) => !m.read).length }),
  },
  '/api/user/message/list': {
    auth: 'user',
    handle: ({ user }) => {
      const messages = user.messages.map(({ title, content, create_time }) => ({ title, content, create_time }));
      for (const m of user.messages) m.read = true;
      return { messages };
    },
  },
  '/api/user/traffic/logs': {
    auth: 'user', required: ['num'], optional: ['last_id'],
    handle: ({ user, form }) => ({ logs: page(user.traffic_logs, form.num, form.last_id) }),
  },
  '/api/user/agent/desc': { auth: 'user', handle: ({ world }) => ({ desc: world.agentDesc }) },
  '/api/user/agent/info': {
    auth: 'user',
    handle: ({ user }) => {
      const info = {};
      if (user.rebate_ratio !== undefined) info.rebate_ratio = user.rebate_ratio;
      if (user.first_rebate_ratio !== undefined) info.first_rebate_ratio = user.first_rebate_ratio;
      return info;
    },
  },
  '/api/user/agent/rebateLogs': {
    auth: 'user', required: ['num'], optional: ['last_id'],
    handle: ({ user, form }) => ({ logs: page(user.rebate_logs, form.num, form.last_id) }),
  },
  '/api/user/account/balance': { auth: 'user', handle: ({ user }) => ({ balance: user.balance }) },
  '/api/user/account/logs': {
    auth: 'user', required: ['num'], optional: ['last_id'],
    handle: ({ user, form }) => ({ logs: page(user.balance_logs, form.num, form.last_id) }),
  },
  '/api/user/account/bindWallet': {
    auth: 'user', required: ['wallet_address'],
    handle: ({ user, form }) => {
      if (user.wallet_address) throw fail('Wallet address already bound');
      if (form.wallet_address.trim() === '') throw fail('Wallet address empty');
      user.wallet_address = form.wallet_address;
    },
  },
  '/api/user/account/wallet': {
    auth: 'user', handle: ({ user }) => (user.wallet_address ? { wallet_address: user.wallet_address } : {}),
  },
  '/api/user/account/withdraw': {
    auth: 'user', required: ['amount'],
    handle: ({ world, user, now, form }) => {
      const amount = Number(form.amount);
      if (!(amount > 0)) throw fail('Invalid amount');
      if (amount < world.apiConfig.min_withdraw_amount) throw fail(`At least ${world.apiConfig.min_withdraw_amount}`);
      if (amount > user.balance) throw fail('Balance too low');
      if (!user.wallet_address) throw fail('No wallet address bound');
      user.balance -= amount;
      const id = (user.balance_logs[0]?.id ?? 0) + 1;
      user.balance_logs.unshift({ id, desc: 'Withdrawal', amount: -amount, create_time: now });
      user.withdraw_orders.unshift({ trade_no: `W${now}${id}`, amount, state: 0, time: now });
    },
  },
  '/api/user/account/withdrawOrders': { auth: 'user', handle: ({ user }) => ({ orders: user.withdraw_orders }) },
};

