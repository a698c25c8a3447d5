import { fail, RET, ServiceError } from '../errors.js';
import { addTime } from './accounts.js';

const DAY = 86_400_000;

// The server list as a given user sees it: nodes above the user's plan class
// are locked; the internal `class` is not sent.
export function serversFor(world, route, user, now) {
  const list = world.servers[route];
  const expired = user && user.expire_time_v2 !== -1 && user.expire_time_v2 <= now;
  const nodeClass = expired ? 0 : user?.node_class ?? 0;
  return {
    ...list,
    nodes: list.nodes.map(({ class: needed, ...node }) => ({
      ...node,
      available: true,
      node_status: needed > nodeClass ? 0 : node.node_status,
    })),
  };
}

// Endpoints under /api/hall. "optional" auth: anonymous without a token, a
// token that is sent must be valid.
export const hallEndpoints = {
  '/api/hall/servers': {
    auth: 'optional', required: ['route'],
    handle: ({ world, user, now, form }) => {
      const route = Number(form.route);
      if (!(route in world.servers)) throw fail('Unknown route');
      return serversFor(world, route, user, now);
    },
  },
  '/api/hall/notices': { auth: 'optional', handle: ({ world }) => ({ notices: world.notices }) },
  '/api/hall/bannersV2': { auth: 'optional', handle: ({ world }) => ({ banners: world.banners }) },
  '/api/hall/activity/6': { auth: 'optional', handle: ({ world }) => world.activities[6] },
  '/api/hall/activity/7': { auth: 'optional', handle: ({ world }) => world.activities[7] },
  '/api/hall/activity/lottery/desc': {
    auth: 'optional',
    handle: ({ world }) => ({ status: world.lottery.status, ...(world.lottery.desc ? { desc: world.lottery.desc } : {}) }),
  },
  '/api/hall/activity/lottery/start': {
    auth: 'user',
    handle: ({ world, user, now }) => {
      if (!world.lottery.status) throw new ServiceError(RET.LOTTERY_NOT_DURING, 'The lottery is not open');
      if (user.lottery_drawn) throw new ServiceError(RET.LOTTERY_COMPLETED, 'Already drawn');
      user.lottery_drawn = true;
      addTime(user, now, DAY);
      return { desc: world.lottery.prize };
    },
  },
};
