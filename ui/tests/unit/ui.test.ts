import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { LoadingService } from '@/core/ui/LoadingService'
import { ToastService } from '@/core/ui/ToastService'
import { CommonDialog } from '@/core/dialog/CommonDialog'
import { DialogQueueManager } from '@/core/dialog/DialogQueueManager'
import { I18nHtml } from '@/i18n'
import { nextTick } from 'vue'

describe('LoadingService', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => {
    vi.useRealTimers()
    document.body.innerHTML = ''
  })

  const blocker = () => document.querySelector('.app-loading-blocker')
  const overlay = () => document.querySelector('.app-loading-overlay')

  it('blocks at once, shows the overlay after 500 ms, and clears both at zero', () => {
    const loading = new LoadingService()
    loading.showLoading()
    loading.showLoading()
    expect(blocker()).not.toBeNull()
    vi.advanceTimersByTime(499)
    expect(overlay()).toBeNull()
    vi.advanceTimersByTime(1)
    expect(overlay()).not.toBeNull()
    loading.hideLoading()
    expect(overlay()).not.toBeNull()
    loading.hideLoading()
    expect(overlay()).toBeNull()
    expect(blocker()).toBeNull()
  })

  it('never shows the overlay for a wait shorter than 500 ms', () => {
    const loading = new LoadingService()
    loading.showLoading()
    vi.advanceTimersByTime(300)
    loading.hideLoading()
    vi.advanceTimersByTime(1000)
    expect(overlay()).toBeNull()
    expect(blocker()).toBeNull()
  })

  it('swallows key presses while loading', () => {
    const loading = new LoadingService()
    const seen = vi.fn()
    document.body.addEventListener('keydown', seen)
    loading.showLoading()
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    loading.hideLoading()
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    expect(seen).toHaveBeenCalledTimes(1)
  })

  it('warns about an unpaired hide and recovers on the next pair', () => {
    const warn = vi.fn()
    const loading = new LoadingService(warn)
    loading.hideLoading()
    expect(warn).toHaveBeenCalledWith('Loading not hide, because count < 0')
    loading.showLoading()
    expect(warn).toHaveBeenCalledWith('Loading not show')
    expect(blocker()).toBeNull()
    loading.showLoading()
    expect(blocker()).not.toBeNull()
  })

  it('stacks each overlay above the previous one', () => {
    const loading = new LoadingService()
    const zIndexes: number[] = []
    for (let i = 0; i < 2; i++) {
      loading.showLoading()
      vi.advanceTimersByTime(500)
      zIndexes.push(Number((overlay() as HTMLElement).style.zIndex))
      loading.hideLoading()
    }
    expect(zIndexes[0]).toBeGreaterThanOrEqual(10000)
    expect(zIndexes[1]).toBeGreaterThan(zIndexes[0]!)
  })
})

describe('ToastService', () => {
  class SilentError extends Error {}

  it('shows infos and errors with rising stacking order, and keeps silent errors quiet', () => {
    const shown: { message: string; zIndex: number }[] = []
    const logged: string[] = []
    const toast = new ToastService({ show: (o) => shown.push(o), logError: (text) => logged.push(text) })
    toast.setSilentErrorFilter((error) => error instanceof SilentError)
    toast.toastInfo('hello')
    toast.toastError(new SilentError('canceled'))
    toast.toastError(new Error('Network Error'))
    toast.toastError('plain text')
    expect(shown).toEqual([
      { message: 'hello', zIndex: 20000 },
      { message: 'Network Error', zIndex: 20001 },
      { message: 'plain text', zIndex: 20002 },
    ])
    expect(logged).toEqual(['Network Error', 'plain text'])
  })
})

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
