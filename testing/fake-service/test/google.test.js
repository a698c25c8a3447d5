import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { control, startService } from './helpers.js';

let service;
before(async () => {
  service = await startService();
});
after(() => service.close());
beforeEach(() => control(service, 'POST', '/reset'));

const request = (overrides = {}) => {
  const query = new URLSearchParams({
    response_type: 'token',
    client_id: 'morvane-test.apps.googleusercontent.com',
    redirect_uri: 'http://localhost:47123',
    scope: 'email profile openid',
    prompt: 'consent',
    state: 'abc123',
    ...overrides,
  });
  for (const [key, value] of Object.entries(overrides)) if (value === undefined) query.delete(key);
  return fetch(`${service.url}/oauth/authorize?${query}`, { redirect: 'manual' });
};

describe('the fake Google authorisation page', () => {
  it('redirects to the listener with the access token and the state in the fragment', async () => {
    const response = await request();
    assert.equal(response.status, 302);
    const location = new URL(response.headers.get('location'));
    assert.equal(location.origin, 'http://localhost:47123');
    const fragment = new URLSearchParams(location.hash.slice(1));
    assert.equal(fragment.get('access_token'), 'google-carol');
    assert.equal(fragment.get('state'), 'abc123');
    const [entry] = (await control(service, 'GET', '/journal?path=/oauth/authorize')).body;
    assert.deepEqual(entry.problems, []);
  });

  it('answers the identity, state or refusal a test sets', async () => {
    await control(service, 'PATCH', '/world', { google: { accessToken: 'google-dave', answerState: 'forged' } });
    let fragment = new URLSearchParams(new URL((await request()).headers.get('location')).hash.slice(1));
    assert.deepEqual([fragment.get('access_token'), fragment.get('state')], ['google-dave', 'forged']);
    await control(service, 'PATCH', '/world', { google: { deny: true, answerState: null } });
    fragment = new URLSearchParams(new URL((await request()).headers.get('location')).hash.slice(1));
    assert.deepEqual([fragment.get('error'), fragment.get('access_token'), fragment.get('state')], ['access_denied', null, 'abc123']);
  });

  it('refuses a request that breaks the flow, naming each problem', async () => {
    const response = await request({
      response_type: 'code', client_id: 'other', redirect_uri: 'https://evil.test/', scope: 'email', prompt: undefined, state: undefined,
    });
    assert.equal(response.status, 400);
    const [entry] = (await control(service, 'GET', '/journal?path=/oauth/authorize')).body;
    assert.deepEqual(entry.problems, [
      'response_type code, expected token',
      'unknown client_id other',
      'redirect_uri https://evil.test/ is no loopback address',
      'scope profile missing',
      'scope openid missing',
      'prompt undefined, expected consent',
      'no state',
    ]);
  });
});
