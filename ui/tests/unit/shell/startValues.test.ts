import { describe, expect, it } from 'vitest'
import { createShell, readStartValues } from '@/shell'
import { FakePageApi } from '@/shell/fake'
import { HybridManager } from '@/bridge/HybridManager'
import { Commands as C } from '@/shell/commands'
import { checkStartValues, START_VALUES_ELEMENT } from '@/shell/startValues'

const dirs = {
  cacheDir: '/c',
  tempDir: '/t',
  dataDir: '/d',
  assetsDir: '/a',
  downloadDir: '/dl',
  installDir: '/i',
}
const values = {
  app: { name: 'Morvane', version: '2.3.3', bundleId: 'com.mrvn.clash' },
  os: { type: 'Linux', locale: null },
  desktopDir: '/home/u/Desktop',
  dirs,
  files: { '/a/config.json': '{"platform":"x"}' },
}

function documentWith(text: string): Document {
  const doc = document.implementation.createHTMLDocument('page')
  const block = doc.createElement('script')
  block.type = 'application/json'
  block.id = START_VALUES_ELEMENT
  block.textContent = text
  doc.head.append(block)
  return doc
}

describe('the values a load of the page comes with', () => {
  it('are read from the data block of the document; a document without one, or one that does not read, has none', () => {
    expect(readStartValues(documentWith(JSON.stringify(values)))).toEqual(values)
    expect(readStartValues(documentWith('{not json'))).toEqual({})
    expect(readStartValues(document.implementation.createHTMLDocument('bare'))).toEqual({})
  })

  it('keep a known value only when it has its kind, and any other key as it came', () => {
    const checked = checkStartValues({
      app: { name: 'Morvane', version: 2 },
      os: { type: 'Linux' },
      dirs: { ...dirs, installDir: undefined },
      files: { '/a/config.json': 1 },
      native: { coreRunning: true },
    })
    expect(checked).toEqual({ os: { type: 'Linux' }, native: { coreRunning: true } })
    expect(checkStartValues([1, 2])).toEqual({})
  })

  it('answer the start without a round trip, and the same questions go to the native side without them', async () => {
    const withValues = new FakePageApi()
    const shell = createShell(withValues, checkStartValues(values))
    const hybrid = new HybridManager(undefined as never, shell)
    expect(await shell.os.type()).toBe('Linux')
    expect(await shell.os.locale()).toBeNull()
    expect(await shell.app.getVersion()).toBe('2.3.3')
    expect(await shell.app.getName()).toBe('Morvane')
    expect(await shell.path.desktopDir()).toBe('/home/u/Desktop')
    expect(await hybrid.getDirs()).toEqual(dirs)
    expect(await hybrid.getAppBundleIdentifier()).toBe('com.mrvn.clash')
    expect(withValues.calls).toEqual([])

    const without = new FakePageApi()
    const bare = createShell(without)
    await bare.os.type()
    await bare.app.getVersion()
    expect(without.calls.map((call) => call.command)).toEqual([C.osType, C.appVersion])
  })

  it("answer a start file's first read only: a later read sees the file as it is then", async () => {
    const api = new FakePageApi()
    api.writeFile('/a/config.json', '{"platform":"on disk"}')
    const shell = createShell(api, checkStartValues(values))
    expect(await shell.fs.readTextFile('/a/config.json')).toBe('{"platform":"x"}')
    expect(await shell.fs.readTextFile('/a/config.json')).toBe('{"platform":"on disk"}')
    expect(api.countCalls(C.readTextFile)).toBe(1)
  })
})
