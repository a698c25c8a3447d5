import { ENDPOINTS } from './api/index.js';
import { RET, ServiceError } from './errors.js';
import { readForm } from './form.js';
import { checkCommonHeaders } from './headers.js';

// Runs one request to /api/...: checks its form and headers, resolves the
// user from `authorization`, and returns {envelope} or {status, text}.
// `problems` of the journal entry are filled along the way.
export function handleApi({ world, clock, strict, method, path, headers, body, entry }) {
  const endpoint = ENDPOINTS[path];
  if (!endpoint) return { status: 404, text: `No endpoint ${path}` };
  if (method !== 'POST') {
    entry.problems.push(`method ${method}, expected POST`);
    return { status: 405, text: 'Method not allowed' };
  }

  entry.problems.push(...checkCommonHeaders(headers));
  const { form, problems } = readForm(headers['content-type'], body);
  entry.form = form;
  entry.problems.push(...problems);

  const known = new Set([...(endpoint.required ?? []), ...(endpoint.optional ?? [])]);
  const missing = (endpoint.required ?? []).filter((f) => form[f] === undefined);
  for (const field of Object.keys(form)) if (!known.has(field)) entry.problems.push(`unexpected field "${field}"`);
  for (const field of missing) entry.problems.push(`field "${field}" missing`);

  const token = headers.authorization;
  if (endpoint.auth === 'forbidden' && token !== undefined) entry.problems.push('authorization sent to an endpoint that takes none');

  if (strict && entry.problems.length > 0) {
    return { envelope: { ret: RET.FAILED, msg: `Bad request: ${entry.problems.join('; ')}` } };
  }
  if (missing.length > 0) return { envelope: { ret: RET.FAILED, msg: `Missing field ${missing[0]}` } };

  let user;
  if (endpoint.auth === 'user' || (endpoint.auth === 'optional' && token !== undefined)) {
    const userId = token === undefined ? undefined : world.tokens.get(token);
    user = userId === undefined ? undefined : world.users.get(userId);
    if (!user) return { envelope: { ret: RET.TOKEN_EXPIRED, msg: 'Token expired' } };
    entry.userId = user.user_id;
  }

  try {
    const data = endpoint.handle({ world, user, token, form, now: clock.now() });
    return { envelope: data === undefined ? { ret: RET.SUCCESS, msg: 'success' } : { ret: RET.SUCCESS, msg: 'success', data } };
  } catch (error) {
    if (!(error instanceof ServiceError)) throw error;
    const envelope = { ret: error.ret, msg: error.message };
    if (error.data !== undefined) envelope.data = error.data;
    return { envelope };
  }
}
