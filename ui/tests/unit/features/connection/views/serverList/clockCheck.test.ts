import { describe, expect, it, vi } from 'vitest'
import { ClockCheck, clockSkewed, mostlyFailed } from '@/features/connection/views/serverList/clockCheck'

describe('the clock check', () => {
  it.each([
    [10, 8, true],
    [10, 7, false],
    [5, 4, true],
    [15, 12, true],
    [0, 0, false],
  ])('%i tests with %i failed: mostly failed %s', (totalCount, failedCount, expected) => {
    expect(mostlyFailed({ totalCount, failedCount })).toBe(expected)
  })

  it.each([
    [61_000, true],
    [-61_000, true],
    [60_000, true],
    [59_000, false],
    [-59_000, false],
  ])('a machine clock %i ms off the service: wrong %s', (off, expected) => {
    expect(clockSkewed(1_800_000_000_000 + off, 1_800_000_000_000)).toBe(expected)
  })

  function checkFixture(machineOffMs: number) {
    let close = () => {}
    const deps = {
      machineClock: vi.fn(async () => 1_800_000_000_000 + machineOffMs),
      serverTime: () => 1_800_000_000_000,
      warn: vi.fn((closed: () => void) => (close = closed)),
      toastError: vi.fn(),
    }
    return { check: new ClockCheck(deps), deps, closeDialog: () => close() }
  }

  it('warns once while its dialog is open, and again after it closed', async () => {
    const { check, deps, closeDialog } = checkFixture(61_000)
    await Promise.all([
      check.onFailedRatio({ totalCount: 10, failedCount: 8 }),
      check.onFailedRatio({ totalCount: 10, failedCount: 9 }),
    ])
    await check.onFailedRatio({ totalCount: 10, failedCount: 10 })
    expect(deps.warn).toHaveBeenCalledTimes(1)
    closeDialog()
    await check.onFailedRatio({ totalCount: 10, failedCount: 10 })
    expect(deps.warn).toHaveBeenCalledTimes(2)
  })

  it('reads no clock below the share, and warns of nothing for a clock 59 s off', async () => {
    const { check, deps } = checkFixture(59_000)
    await check.onFailedRatio({ totalCount: 10, failedCount: 7 })
    expect(deps.machineClock).not.toHaveBeenCalled()
    await check.onFailedRatio({ totalCount: 10, failedCount: 8 })
    expect(deps.machineClock).toHaveBeenCalledTimes(1)
    expect(deps.warn).not.toHaveBeenCalled()
  })

  it('toasts a failed read and checks again on the next change', async () => {
    const { check, deps } = checkFixture(61_000)
    deps.machineClock.mockRejectedValueOnce('Method not found')
    await check.onFailedRatio({ totalCount: 10, failedCount: 8 })
    expect(deps.toastError).toHaveBeenCalledWith('Method not found')
    await check.onFailedRatio({ totalCount: 10, failedCount: 8 })
    expect(deps.warn).toHaveBeenCalledTimes(1)
  })

  it('warns of nothing once the view has closed during a read', async () => {
    const { check, deps } = checkFixture(61_000)
    const running = check.onFailedRatio({ totalCount: 10, failedCount: 8 })
    check.close()
    await running
    expect(deps.warn).not.toHaveBeenCalled()
  })
})
