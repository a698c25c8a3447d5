import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { LoadingService } from '@/core/ui/LoadingService'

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
