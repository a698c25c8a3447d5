import { afterEach, describe, expect, it } from 'vitest'
import { HybridManager } from '@/bridge/HybridManager'
import { AppService, FsService } from '@/core/hub/services'
import { createFakeShell } from '@/shell/fake'
import { started } from '../../support/hybrid'

describe('AppService', () => {
  afterEach(() => HybridManager.reset())

  it('reads the application facts and reports focus changes only when they change', async () => {
    const { shell, fake, hybrid } = await started()
    const app = new AppService(shell, hybrid)
    await app.init()
    expect([app.getName(), app.getVersion(), app.getBundleID(), app.isAppFocused()]).toEqual([
      'Morvane',
      '2.3.3',
      'com.mrvn.clash',
      true,
    ])
    const seen: boolean[] = []
    app.on('FocusedChanged', (focused) => seen.push(focused))
    fake.emit('window://focus', null)
    fake.emit('window://blur', null)
    fake.emit('window://blur', null)
    fake.emit('window://focus', null)
    expect(seen).toEqual([false, true])
  })
})

describe('FsService', () => {
  it('copies a folder tree and creates a missing destination folder for one file', async () => {
    const { shell, fake } = createFakeShell()
    fake.writeFile('/src/a.txt', 'A').writeFile('/src/sub/b.txt', 'B').writeFile('/one.txt', '1')
    const fs = new FsService(shell)
    await fs.copyDir('/src', '/dst')
    await fs.copyFile('/one.txt', '/new/folder/one.txt')
    expect([
      fake.readFile('/dst/a.txt'),
      fake.readFile('/dst/sub/b.txt'),
      fake.readFile('/new/folder/one.txt'),
    ]).toEqual(['A', 'B', '1'])
  })

  it('removes a folder only when it exists', async () => {
    const { shell, fake } = createFakeShell()
    fake.writeFile('/gone/x', 'x')
    const fs = new FsService(shell)
    await fs.removeDir('/gone')
    await fs.removeDir('/never')
    expect(fake.hasDir('/gone')).toBe(false)
    expect(fake.countCalls('fs|remove_dir')).toBe(1)
  })
})
