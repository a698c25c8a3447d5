import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { createHash } from 'node:crypto';
import { decipherEndpoints, DEFAULT_ENDPOINT_IV, DEFAULT_ENDPOINT_KEY, encipherEndpoints } from '../src/index.js';
import { control, GOOD_HEADERS, startService } from './helpers.js';

let service;
before(async () => {
  service = await startService();
});
after(() => service.close());
beforeEach(() => control(service, 'POST', '/reset'));

describe('server-configuration documents', () => {
  it('lists every document address, enciphered', async () => {
    const info = (await control(service, 'GET', '')).body;
    assert.equal(info.serverConfigUrls.length, 3);
    const response = await fetch(`${info.serverConfigUrls[1]}?t=123`);
    const document = await response.json();
    assert.equal(document.data.apiServer, service.url);
    assert.deepEqual(decipherEndpoints(document.data.endpoints, info.endpointKey, info.endpointIv), info.serverConfigUrls);
    assert.ok(response.headers.get('timestamp'));
    const [entry] = (await control(service, 'GET', '/journal')).body;
    assert.deepEqual(entry.query, { t: '123' });
    assert.deepEqual(entry.problems, []);
  });

  it('records common headers sent with a document request', async () => {
    await fetch(`${service.url}/server-config/primary`, { headers: GOOD_HEADERS });
    const [entry] = (await control(service, 'GET', '/journal')).body;
    assert.match(entry.problems[0], /^common headers sent with a configuration request: terminal, versioncode/);
  });

  it('follows a patched world and a changed list of documents', async () => {
    await control(service, 'PATCH', '/world', { serverConfig: { apiServer: `${service.url}/api` }, serverConfigNames: ['only'] });
    const document = await (await fetch(`${service.url}/server-config/only`)).json();
    assert.equal(document.data.apiServer, `${service.url}/api`);
    assert.deepEqual(decipherEndpoints(document.data.endpoints), [`${service.url}/server-config/only`]);
    assert.equal((await fetch(`${service.url}/server-config/primary`)).status, 404);
  });

  it('enciphers with a 16-character key padded by zero bytes', () => {
    // Made with: openssl enc -aes-256-cbc -K <hex of the key + 16 zero bytes> -iv <hex of the IV> -base64
    const reference = 'ZcR/nNq9oNDhP1pWA8kc6YvFf63SzGP1GLq3jpdsp1b9g3ogAuaRTk6BTpIRRxBU';
    const urls = ['http://127.0.0.1:1/a', 'http://127.0.0.1:1/b'];
    assert.equal(encipherEndpoints(urls, DEFAULT_ENDPOINT_KEY, DEFAULT_ENDPOINT_IV), reference);
    assert.deepEqual(decipherEndpoints(reference), urls);
    assert.throws(() => encipherEndpoints([], 'short', DEFAULT_ENDPOINT_IV), RangeError);
  });

  it('enciphers a list through the control side', async () => {
    const { endpoints } = (await control(service, 'POST', '/encrypt', { urls: ['http://127.0.0.1:1/x'] })).body;
    assert.deepEqual(decipherEndpoints(endpoints), ['http://127.0.0.1:1/x']);
  });
});

describe('files behind sha256 addresses', () => {
  it('serves rule files whose address carries their digest, with HEAD', async () => {
    const world = (await control(service, 'GET', '/world')).body;
    for (const url of Object.values(world.apiConfig.rule)) {
      const response = await fetch(url);
      const bytes = Buffer.from(await response.arrayBuffer());
      assert.equal(new URL(url).searchParams.get('sha256'), createHash('sha256').update(bytes).digest('hex'));
      assert.match(bytes.toString(), /^rules:\n/);
      const head = await fetch(url, { method: 'HEAD' });
      assert.equal(head.status, 200);
      assert.equal(head.headers.get('content-length'), String(bytes.length));
      assert.equal((await head.arrayBuffer()).byteLength, 0);
    }
  });

  it('offers the installer on two mirrors in the version record', async () => {
    const document = await (await fetch(`${service.url}/server-config/primary`)).json();
    const { downloadUrls } = document.data.version.linux;
    assert.equal(downloadUrls.length, 2);
    const [a, b] = await Promise.all(downloadUrls.map(async (u) => Buffer.from(await (await fetch(u)).arrayBuffer())));
    assert.ok(a.equals(b));
    assert.equal(a.length, 256 * 1024);
  });

  it('serves a corrupted copy when told to', async () => {
    const { url, sha256 } = (await control(service, 'PUT', '/files/rules/extra.yaml', 'rules:\n- MATCH,DIRECT\n')).body;
    await control(service, 'POST', '/faults', { path: '/files/rules/extra.yaml', corrupt: true, times: 1 });
    const digest = async () => createHash('sha256').update(Buffer.from(await (await fetch(url)).arrayBuffer())).digest('hex');
    assert.notEqual(await digest(), sha256);
    assert.equal(await digest(), sha256);
  });

  it('sends a file slowly in chunks, with or without its length', async () => {
    const name = 'installer/morvane-setup.bin';
    const files = (await control(service, 'GET', '/files')).body;
    const { url, sha256 } = files.find((f) => f.name === name);
    await control(service, 'POST', '/faults', [
      { path: `/files/${name}`, slow: { chunkBytes: 64 * 1024, chunkDelayMs: 30 }, times: 1 },
      { path: `/files/${name}`, slow: { chunkBytes: 64 * 1024, chunkDelayMs: 0, noLength: true }, times: 1 },
    ]);
    for (const length of ['262144', null]) {
      const started = Date.now();
      const response = await fetch(url);
      assert.equal(response.headers.get('content-length'), length);
      const bytes = Buffer.from(await response.arrayBuffer());
      assert.equal(createHash('sha256').update(bytes).digest('hex'), sha256);
      // Four chunks 30 ms apart; a loaded machine delivers them in bursts, so only
      // ask for clearly more than an unpaused loopback transfer takes.
      if (length) assert.ok(Date.now() - started >= 60, `four chunks with pauses, took ${Date.now() - started} ms`);
    }
  });

  it('answers 404 for an unknown file', async () => {
    assert.equal((await fetch(`${service.url}/files/none.yaml`)).status, 404);
  });
});
