import { infoBean, createUser, issueToken } from './api/accounts.js';
import { payInvoice } from './api/shop.js';
import { encipherEndpoints } from './endpoint-cipher.js';

// Fields of the world a test may replace through PATCH /_control/world.
// Objects are merged one level deep; lists and texts are replaced.
const PATCHABLE = [
  'apiConfig', 'serverConfig', 'servers', 'notices', 'banners', 'activities', 'lottery', 'agentDesc',
  'plans', 'payMethods', 'coupons', 'cardExchange', 'serverConfigNames', 'google',
];
const MERGED = new Set(['apiConfig', 'serverConfig', 'lottery', 'cardExchange', 'activities', 'servers', 'google']);

class ControlError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const ok = (body) => ({ status: 200, body });

function parseJson(body) {
  if (body.length === 0) return {};
  try {
    return JSON.parse(body.toString('utf8'));
  } catch {
    throw new ControlError(400, 'the body is not JSON');
  }
}

function userOf(service, id) {
  const user = service.world.users.get(Number(id));
  if (!user) throw new ControlError(404, `no user ${id}`);
  return user;
}

// The control side of the fake service: test set-up, switches and the
// request journal. Answers {status, body}.
export async function handleControl(service, method, url, rawBody) {
  const route = `${method} ${url.pathname.replace(/\/+$/, '')}`;
  const query = Object.fromEntries(url.searchParams);
  try {
    const fileMatch = url.pathname.match(/^\/_control\/files\/(.+)$/);
    if (fileMatch && method === 'PUT') {
      const name = decodeURIComponent(fileMatch[1]);
      const file = service.files.put(name, rawBody, query.contentType ?? 'application/octet-stream');
      return ok({ name, sha256: file.sha256, url: service.files.url(service.url, name) });
    }
    const userMatch = url.pathname.match(/^\/_control\/users\/(\d+)$/);
    if (userMatch && method === 'GET') return ok(userOf(service, userMatch[1]));
    if (userMatch && method === 'PATCH') {
      const user = userOf(service, userMatch[1]);
      Object.assign(user, parseJson(rawBody));
      return ok(infoBean(user));
    }
    const faultMatch = url.pathname.match(/^\/_control\/faults\/(\d+)$/);
    if (faultMatch && method === 'DELETE') return ok({ removed: service.faults.remove(Number(faultMatch[1])) });

    switch (route) {
      case 'GET /_control':
        return ok(describe(service));
      case 'POST /_control/reset':
        service.reset();
        return ok(describe(service));
      case 'GET /_control/journal':
        return ok(
          service.journal.list({
            since: query.since === undefined ? undefined : Number(query.since),
            path: query.path,
            prefix: query.prefix,
            method: query.method,
          }),
        );
      case 'DELETE /_control/journal':
        service.journal.clear();
        return ok({ lastSeq: service.journal.lastSeq() });
      case 'GET /_control/faults':
        return ok(service.faults.list());
      case 'POST /_control/faults': {
        const body = parseJson(rawBody);
        const rules = Array.isArray(body) ? body : [body];
        return ok(rules.map((rule) => service.faults.add(rule)));
      }
      case 'DELETE /_control/faults':
        service.faults.clear();
        return ok([]);
      case 'GET /_control/clock':
        return ok(service.clock.describe());
      case 'POST /_control/clock':
        service.clock.set(parseJson(rawBody));
        return ok(service.clock.describe());
      case 'GET /_control/codes':
        return ok(Object.fromEntries(service.world.codes));
      case 'POST /_control/invoices/pay': {
        const { invoice_id: id } = parseJson(rawBody);
        const unpaid = [...service.world.invoices.values()].filter((i) => i.status === 'unpaid');
        const invoice = id === undefined ? unpaid.at(-1) : service.world.invoices.get(Number(id));
        if (!invoice) throw new ControlError(404, 'no such unpaid invoice');
        payInvoice(service.world, invoice, 'paid_gateway', service.clock.now());
        return ok({ invoice_id: invoice.invoice_id, status: invoice.status });
      }
      case 'POST /_control/tokens/expire': {
        const { token, user_id: userId } = parseJson(rawBody);
        let removed = 0;
        for (const [t, id] of service.world.tokens) {
          if ((token === undefined || t === token) && (userId === undefined || id === userId)) {
            service.world.tokens.delete(t);
            removed += 1;
          }
        }
        return ok({ removed });
      }
      case 'POST /_control/tokens': {
        // A signed-in client without going through a login form (tests that start signed in).
        const { user_id: userId } = parseJson(rawBody);
        return ok(issueToken(service.world, userOf(service, userId)));
      }
      case 'GET /_control/tokens':
        return ok(Object.fromEntries(service.world.tokens));
      case 'POST /_control/users': {
        const user = createUser(service.world, service.clock.now(), parseJson(rawBody));
        return ok(service.world.users.get(user.user_id));
      }
      case 'PATCH /_control/world': {
        const patch = parseJson(rawBody);
        for (const [key, value] of Object.entries(patch)) {
          if (!PATCHABLE.includes(key)) throw new ControlError(400, `${key} cannot be patched`);
          service.world[key] = MERGED.has(key) ? { ...service.world[key], ...value } : value;
        }
        return ok(worldView(service));
      }
      case 'GET /_control/world':
        return ok(worldView(service));
      case 'GET /_control/files':
        return ok(service.files.list().map((f) => ({ ...f, url: service.files.url(service.url, f.name) })));
      case 'GET /_control/uploads':
        return ok(service.world.uploads);
      case 'POST /_control/encrypt': {
        const { urls } = parseJson(rawBody);
        if (!Array.isArray(urls)) throw new ControlError(400, 'urls must be a list');
        return ok({ endpoints: encipherEndpoints(urls, service.endpointKey, service.endpointIv) });
      }
      case 'POST /_control/strict':
        service.strict = Boolean(parseJson(rawBody).strict);
        return ok({ strict: service.strict });
      default:
        throw new ControlError(404, `no control route ${route}`);
    }
  } catch (error) {
    if (error instanceof ControlError) return { status: error.status, body: { error: error.message } };
    if (error instanceof TypeError || error instanceof RangeError) return { status: 400, body: { error: error.message } };
    throw error;
  }
}

function describe(service) {
  return {
    url: service.url,
    control: `${service.url}/_control`,
    serverConfigUrls: service.serverConfigUrls(),
    endpoints: service.serverConfigDocument().data.endpoints,
    endpointKey: service.endpointKey,
    endpointIv: service.endpointIv,
    strict: service.strict,
    clock: service.clock.describe(),
    users: [...service.world.users.values()].map((u) => ({
      user_id: u.user_id, account: u.account, email: u.email, phone: u.phone, password: u.password, google: u.google,
    })),
  };
}

function worldView(service) {
  const view = {};
  for (const key of PATCHABLE) view[key] = service.world[key];
  return view;
}
