import { randomInt } from 'node:crypto';
import { fail } from '../errors.js';
import { newToken } from './accounts.js';

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

// A fresh six-digit code per address; tests read it from the control side.
function sendCode(world, target) {
  const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
  world.codes.set(target, code);
}

export const baseEndpoints = {
  // The client must not send `authorization` here.
  '/api/base/config': { auth: 'forbidden', handle: ({ world }) => world.apiConfig },
  '/api/base/emailCode': {
    auth: 'none', required: ['email'],
    handle: ({ world, form }) => {
      if (!EMAIL.test(form.email)) throw fail('Invalid e-mail address');
      sendCode(world, form.email);
    },
  },
  '/api/base/phoneCode': {
    auth: 'none', required: ['phone'],
    handle: ({ world, form }) => {
      if (!/^\d{11}$/.test(form.phone)) throw fail('Invalid phone number');
      sendCode(world, form.phone);
    },
  },
  '/api/base/uploadInfo': {
    auth: 'optional', required: ['suffix'],
    handle: ({ world, now, user, form }) => {
      const token = newToken();
      const key = `logs/${user?.user_id ?? 'anonymous'}/${now}${form.suffix}`;
      world.uploadTokens.set(token, key);
      return { url: `${world.base}/upload`, token, key };
    },
  },
  '/api/base/activate': { auth: 'optional', handle: () => undefined },
};
