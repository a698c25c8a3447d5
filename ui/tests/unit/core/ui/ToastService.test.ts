import { describe, expect, it } from 'vitest'
import { ToastService } from '@/core/ui/ToastService'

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
