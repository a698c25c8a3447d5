import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { EMPTY, of } from 'rxjs'
import { UpgradeManager } from '@/features/startup/UpgradeManager'
import type { VersionInfo } from '@/records/base'

const version = (name: string): VersionInfo => ({ versionName: name, must: false, downloadUrls: [], content: name })

function manager() {
  return UpgradeManager.create({
    httpHead: () => of(undefined),
    downloadApp: () => EMPTY,
    installApp: () => EMPTY,
    quit: async () => undefined,
    toastError: () => undefined,
    toastInfo: () => undefined,
    logError: () => undefined,
    toService: () => undefined,
  })
}

const shownVersions = () => [...document.querySelectorAll('.upgrade-dialog__version')].map((e) => e.textContent)

describe('UpgradeManager', () => {
  afterEach(() => (document.body.innerHTML = ''))

  it('keeps one dialog: the same version again changes nothing, another replaces it', async () => {
    const upgrade = manager()
    upgrade.showDialog(version('3.0.0'))
    upgrade.showDialog(version('3.0.0'))
    await nextTick()
    expect(shownVersions()).toEqual(['V3.0.0'])
    upgrade.showDialog(version('3.1.0'))
    await nextTick()
    expect(shownVersions()).toEqual(['V3.1.0'])
  })

  it('tells who waits when the dialog is put off, and runs the cancel callback', async () => {
    const upgrade = manager()
    const events: string[] = []
    await upgrade.whenClosed().then(() => events.push('none shown'))
    upgrade.showDialog(version('3.0.0'), () => events.push('cancelled'))
    void upgrade.whenClosed().then(() => events.push('closed'))
    await nextTick()
    ;(document.querySelector('.upgrade-dialog__cancel') as HTMLElement).click()
    await Promise.resolve()
    expect(events).toEqual(['none shown', 'cancelled', 'closed'])
    expect(upgrade.isShown).toBe(false)
  })
})
