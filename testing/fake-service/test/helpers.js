import { FakeService } from '../src/index.js';

export const GOOD_HEADERS = {
  timestamp: '1700000000000',
  terminal: 'Linux',
  versioncode: '1.2.3',
  channelcode: 'test',
  machinecode: 'useandom-26T198340PX7',
  platform: '0123456789ab',
  lang: 'en',
  bundleid: 'app.morvane.test',
};

export async function startService(options) {
  return new FakeService(options).start();
}

// Sends a form POST the way the client does.
export async function api(service, path, form = {}, { token, headers = GOOD_HEADERS, contentType } = {}) {
  const body = new URLSearchParams(Object.entries(form).filter(([, v]) => v !== undefined)).toString();
  const response = await fetch(service.url + path, {
    method: 'POST',
    headers: {
      ...headers,
      'content-type': contentType ?? 'application/x-www-form-urlencoded',
      ...(token !== undefined ? { authorization: token } : {}),
    },
    body,
  });
  const text = await response.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: response.status, headers: response.headers, text, json };
}

export async function control(service, method, path, body) {
  const response = await fetch(`${service.url}/_control${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

export async function loginAs(service, account = 'alice', password) {
  const passwords = { alice: 'alice123', bob: 'bob12345', carol: 'carol123' };
  const reply = await api(service, '/api/user/passport/loginByAccount', { account, password: password ?? passwords[account] });
  if (reply.json?.ret !== 1) throw new Error(`login failed: ${reply.text}`);
  return reply.json.data.token;
}
