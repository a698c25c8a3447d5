// A stand-in for Google's OAuth 2.0 authorisation page in the implicit flow:
// it checks the request the client sends and redirects the browser to the
// client's local listener with an access token in the fragment. The access
// token is the Google identity itself (`world.google.accessToken`), which is
// also what the client's stubbed Firebase step hands to loginByGoogle.

const LOOPBACK_REDIRECT = /^http:\/\/(localhost|127\.0\.0\.1):(\d{1,5})\/?$/;

export function seedGoogle() {
  return {
    clientId: 'morvane-test.apps.googleusercontent.com',
    accessToken: 'google-carol',
    // A test may make the page answer another state than the one it got, or deny access.
    answerState: undefined,
    deny: false,
  };
}

// The problems of an authorisation request, in the order they are found.
export function authorizationProblems(google, query) {
  const problems = [];
  if (query.response_type !== 'token') problems.push(`response_type ${query.response_type}, expected token`);
  if (query.client_id !== google.clientId) problems.push(`unknown client_id ${query.client_id}`);
  if (!LOOPBACK_REDIRECT.test(query.redirect_uri ?? '')) problems.push(`redirect_uri ${query.redirect_uri} is no loopback address`);
  const scopes = (query.scope ?? '').split(' ');
  for (const scope of ['email', 'profile', 'openid']) if (!scopes.includes(scope)) problems.push(`scope ${scope} missing`);
  if (query.prompt !== 'consent') problems.push(`prompt ${query.prompt}, expected consent`);
  if (!query.state) problems.push('no state');
  return problems;
}

// GET /oauth/authorize: a redirect to the listener, or 400 with the problems.
export function authorize(world, query, entry, strict) {
  entry.problems.push(...authorizationProblems(world.google, query));
  if (strict && entry.problems.length > 0) return { status: 400, text: `Bad authorisation request: ${entry.problems.join('; ')}` };
  const state = world.google.answerState ?? query.state;
  const fragment = world.google.deny
    ? new URLSearchParams({ error: 'access_denied', state })
    : new URLSearchParams({ access_token: world.google.accessToken, token_type: 'Bearer', expires_in: '3599', scope: query.scope, state });
  return { status: 302, text: '', headers: { location: `${query.redirect_uri}#${fragment}` } };
}
