import { randomBytes, randomUUID } from 'node:crypto';
import { fail, RET, ServiceError } from '../errors.js';

const DAY = 86_400_000;

export function newToken() {
  return randomBytes(16).toString('hex');
}

export function issueToken(world, user) {
  const token = newToken();
  world.tokens.set(token, user.user_id);
  return { token };
}

// The user record as the client reads it from /api/user/info.
export function infoBean(user) {
  const bean = {
    user_id: user.user_id,
    account: user.account,
    uuid: user.uuid,
    node_class: user.node_class,
    node_group: user.node_group,
    expire_time_v2: user.expire_time_v2,
    u: user.u,
    d: user.d,
    transfer_enable: user.transfer_enable,
    is_bind_parent: user.is_bind_parent,
    billing_type: user.billing_type,
    set_password: user.set_password,
    is_guest: user.is_guest,
    is_black: user.is_black,
  };
  if (user.email) bean.email = user.email;
  if (user.phone) bean.phone = user.phone;
  return bean;
}

export function findUser(world, predicate) {
  for (const user of world.users.values()) if (predicate(user)) return user;
  return undefined;
}

// A verification code is used up by the request that presents it.
export function takeCode(world, target, code, needed = true) {
  if (!needed) return;
  const expected = world.codes.get(target);
  if (expected === undefined || expected !== code) throw fail('Wrong verification code');
  world.codes.delete(target);
}

export function checkPassword(password) {
  if (typeof password !== 'string' || password.length < 6 || password.length > 14) {
    throw fail('Password must have 6 to 14 characters');
  }
}

export function inviterOf(world, code, forced) {
  if (code === undefined || code === '') {
    if (forced) throw fail('Invitation code required');
    return undefined;
  }
  const inviter = findUser(world, (u) => u.invite_code === code);
  if (!inviter) throw fail('Unknown invitation code');
  return inviter;
}

export function addTime(user, now, ms) {
  if (user.expire_time_v2 === -1) return;
  user.expire_time_v2 = Math.max(user.expire_time_v2, now) + ms;
}

export function createUser(world, now, fields, inviter) {
  const id = world.nextUserId++;
  const user = {
    user_id: id,
    account: fields.account ?? `user${id}`,
    uuid: randomUUID(),
    node_class: 0,
    node_group: 0,
    expire_time_v2: now,
    u: 0,
    d: 0,
    transfer_enable: 0,
    is_bind_parent: false,
    billing_type: world.apiConfig.billing_type,
    set_password: fields.password !== undefined,
    is_guest: false,
    is_black: false,
    invite_code: randomBytes(3).toString('hex').toUpperCase(),
    balance: 0,
    register_time: now,
    messages: [],
    traffic_logs: [],
    balance_logs: [],
    rebate_logs: [],
    withdraw_orders: [],
    card_logs: [],
    lottery_drawn: false,
    ...fields,
  };
  addTime(user, now, world.apiConfig.register_reward_time * 1000);
  if (inviter) bindInviter(world, user, inviter, now);
  world.users.set(id, user);
  return user;
}

export function bindInviter(world, user, inviter, now) {
  if (user.is_bind_parent) throw fail('Invitation code already bound');
  if (inviter.user_id === user.user_id) throw fail('You cannot invite yourself');
  user.is_bind_parent = true;
  user.inviter = inviter.user_id;
  addTime(user, now, world.apiConfig.invite_reward_time * 1000);
}

export function inviteesOf(world, user) {
  return [...world.users.values()].filter((u) => u.inviter === user.user_id);
}

export function registrationToken(world, identity) {
  const token = newToken();
  world.registrationTokens.set(token, identity);
  return new ServiceError(RET.NOT_REGISTER, 'Not registered', { token });
}

export function takeRegistration(world, token, kind) {
  const identity = world.registrationTokens.get(token);
  if (!identity || identity.kind !== kind) throw fail('Registration token invalid');
  world.registrationTokens.delete(token);
  return identity;
}

// Applies a bought or exchanged plan to the user's account.
export function applyPlan(user, plan, now) {
  if (plan.time > 0) addTime(user, now, plan.time * DAY);
  if (plan.bandwidth > 0) user.transfer_enable += plan.bandwidth;
  user.node_class = Math.max(user.node_class, plan.class);
  user.billing_type = { time: 0, bandwidth: 1, tabp: 2 }[plan.type] ?? user.billing_type;
}
