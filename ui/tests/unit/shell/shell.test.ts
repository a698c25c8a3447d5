import { describe, expect, it } from 'vitest'
import { createFakeShell } from '@/shell/fake'
import { HTTP_CANCELLED } from '@/shell'

describe('shell module over the fake page API', () => {
  it('carries binary files as base64 both ways', async () => {
    const { shell } = createFakeShell()
    const bytes = new Uint8Array(70000).map((_, i) => i % 256)
    await shell.fs.createDir('/d')
    await shell.fs.writeBinaryFile('/d/b.bin', bytes)
    // Compared in one pass: a deep equality of 70,000 elements takes seconds on a busy machine.
    const read = await shell.fs.readBinaryFile('/d/b.bin')
    expect(read.length).toBe(bytes.length)
    expect(read.every((byte, i) => byte === bytes[i])).toBe(true)
  })

  it.each([
    [200, true],
    [299, true],
    [300, false],
    [500, false],
  ])('marks status %d ok = %s and decodes binary bodies', async (status, ok) => {
    const { shell, fake } = createFakeShell()
    fake.httpHandler = () => ({ status, data: btoa('hi') })
    const response = await shell.http.fetch({ url: 'https://s/x', method: 'GET', timeout: 10, responseType: 'binary' })
    expect(response.ok).toBe(ok)
    expect(new TextDecoder().decode(response.data as Uint8Array)).toBe('hi')
  })

  it.each([
    ['https://example.test/a', true],
    ['http://example.test/a', true],
    ['/fake/data/download/installer/setup.deb', true],
    ['/fake/data/download/../../../etc/passwd', false],
    ['file:///etc/passwd', false],
    ['/etc/passwd', false],
  ])('the fake opens %s: %s, as the native shell does', async (url, allowed) => {
    const { shell } = createFakeShell()
    if (allowed) await expect(shell.open(url)).resolves.toBeUndefined()
    else await expect(shell.open(url)).rejects.toMatch(new RegExp(`^not allowed to open "${url}"`))
  })

  it.each([
    ['sqlite:download.db', true],
    ['sqlite:../x.db', false],
    ['sqlite:/tmp/x.db', false],
    ['download.db', false],
  ])('the fake loads database %s: %s, as the native plugin does', async (db, allowed) => {
    const { shell } = createFakeShell()
    if (allowed) await expect(shell.sql.load(db)).resolves.toBe(db)
    else await expect(shell.sql.load(db)).rejects.toMatch(/only a plain file name inside the data folder/)
  })

  it('starts the OAuth listener with its state and passes both redirect events on', async () => {
    const { shell, fake } = createFakeShell()
    expect(await shell.oauth.start('<p>ok</p>')).toEqual({ port: fake.oauthPort, state: fake.oauthState })
    expect(fake.calls.at(-1)).toEqual({ command: 'plugin:oauth|start', args: { config: { response: '<p>ok</p>' } } })
    const seen: string[] = []
    await shell.oauth.onUrl((url) => seen.push(url))
    await shell.oauth.onInvalidUrl(() => seen.push('invalid'))
    fake.emit('oauth://url', 'http://localhost:47123/#access_token=t')
    fake.emit('oauth://invalid-url', '')
    expect(seen).toEqual(['http://localhost:47123/#access_token=t', 'invalid'])
  })

  it('cancels a request through its signal, and only that request', async () => {
    const { shell, fake } = createFakeShell()
    fake.httpHandler = (request) =>
      request.url.endsWith('/slow') ? new Promise(() => undefined) : { status: 204, data: null }
    const controller = new AbortController()
    const slow = shell.http.fetch({
      url: 'https://s/slow',
      method: 'HEAD',
      timeout: 10,
      responseType: 'text',
      signal: controller.signal,
    })
    const quick = shell.http.fetch({
      url: 'https://s/quick',
      method: 'HEAD',
      timeout: 10,
      responseType: 'text',
      signal: new AbortController().signal,
    })
    expect((await quick).status).toBe(204)
    controller.abort()
    await expect(slow).rejects.toBe(HTTP_CANCELLED)
    const cancels = fake.calls.filter((call) => call.command === 'http|cancel')
    const fetches = fake.calls.filter((call) => call.command === 'http|fetch')
    expect(cancels.map((call) => call.args)).toEqual([{ id: fetches[0]?.args?.id }])
    await expect(
      shell.http.fetch({
        url: 'https://s/quick',
        method: 'GET',
        timeout: 10,
        responseType: 'text',
        signal: controller.signal,
      }),
    ).rejects.toBe(HTTP_CANCELLED)
    await expect(
      shell.http.fetch({ url: 'file:///etc/passwd', method: 'GET', timeout: 1, responseType: 'text' }),
    ).rejects.toBe('Not allowed to request file:///etc/passwd: only http and https addresses')
  })

  it.each([
    ['readTextFile', '/fake/data/../../etc/passwd', 'the path may not contain "..": /fake/data/../../etc/passwd'],
    ['readTextFile', 'fake/data/x', 'the path is not absolute: fake/data/x'],
    ['writeTextFile', '/fake/assets/config.json', 'Not allowed to write /fake/assets/config.json'],
    ['removeFile', '/fake/assets/config.json', 'Not allowed to change /fake/assets/config.json'],
  ] as const)('the fake refuses %s of %s as the native shell does', async (operation, path, error) => {
    const { shell, fake } = createFakeShell()
    fake.writeFile('/fake/assets/config.json', '{}')
    const run = operation === 'writeTextFile' ? shell.fs.writeTextFile(path, 'x') : shell.fs[operation](path)
    await expect(run).rejects.toBe(error)
    expect(fake.readFile('/fake/assets/config.json')).toBe('{}')
  })

  it('answers the digest of a file without carrying the file', async () => {
    const { shell, fake } = createFakeShell()
    fake.writeFile('/fake/data/download/installer/a.bin', 'abc')
    expect(await shell.fs.sha256('/fake/data/download/installer/a.bin')).toBe(
      'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    )
    expect(fake.countCalls('fs|read_file')).toBe(0)
  })

  it('names an unknown command in its failure', async () => {
    const { shell } = createFakeShell()
    await expect(shell.invoke('js_interfac', { wrapper: '{}' })).rejects.toBe('command js_interfac not found')
  })

  it('turns file paths into asset addresses', () => {
    const { shell } = createFakeShell()
    expect(shell.path.convertFileSrc('/data/a b.png')).toBe('asset://localhost/%2Fdata%2Fa%20b.png')
  })
})
