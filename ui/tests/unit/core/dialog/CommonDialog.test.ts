import { afterEach, describe, expect, it } from 'vitest'
import { CommonDialog } from '@/core/dialog/CommonDialog'
import { DialogQueueManager } from '@/core/dialog/DialogQueueManager'
import { I18nHtml } from '@/i18n'
import { nextTick } from 'vue'

describe('dialogs', () => {
  afterEach(() => (document.body.innerHTML = ''))

  // Sanitising needs a real browser DOM (the test DOM's parser lets scripts through); the page
  // tests cover it in Chromium.
  it('escapes outside values put into an HTML text', () => {
    expect(I18nHtml('mine_account', { account: '<img src=x onerror="a(1)">&' })).toBe(
      'Account: &lt;img src=x onerror=&quot;a(1)&quot;&gt;&amp;',
    )
  })

  it('closes only through dismiss, and by a click outside when cancelable', async () => {
    const events: string[] = []
    const dialog = new CommonDialog({ content: 'c' })
    for (const name of ['Confirm', 'Cancel', 'Dismiss'] as const) dialog.on(name, () => events.push(name))
    dialog.show()
    await nextTick()
    ;(document.querySelector('.common-white-dialog__confirm') as HTMLElement).click()
    expect(dialog.isShown).toBe(true)
    ;(document.querySelector('.common-white-dialog') as HTMLElement).click()
    expect(dialog.isShown).toBe(false)
    expect(events).toEqual(['Confirm', 'Dismiss'])
    expect(document.querySelector('.common-white-dialog')).toBeNull()
  })

  it('queues dialogs so that the next appears when the previous closed', () => {
    const queue = DialogQueueManager.getInstance()
    const shown: string[] = []
    let close = () => {}
    queue.require((complete) => {
      shown.push('first')
      close = complete
    })
    queue.require((complete) => {
      shown.push('second')
      complete()
    })
    expect(shown).toEqual(['first'])
    close()
    expect(shown).toEqual(['first', 'second'])
  })
})
