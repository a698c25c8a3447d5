import { afterEach, describe, expect, it } from 'vitest'
import { firstValueFrom } from 'rxjs'
import { ApiManager } from '@/api/ApiManager'
import { ServerTime } from '@/api/ServerTime'
import { fakeApi } from '../support/apiEnvironment'

afterEach(() => ApiManager.resetInstance())

describe('server time', () => {
  it('takes the middle of the round trip', () => {
    let monotonic = 1000
    const time = new ServerTime(
      () => monotonic,
      () => 42,
    )
    expect(time.now()).toBe(42)
    const t0 = time.mark()
    monotonic = 1400
    time.onAnswer(t0, '5000')
    // Server time at t1 = 5000 + 400 / 2; delta = 5200 - 1400.
    expect(time.now()).toBe(5200)
    monotonic = 2400
    expect(time.now()).toBe(6200)
  })

  it.each([['soon'], ['12.5'], [''], [undefined]])('ignores a timestamp of %s', (stamp) => {
    const time = new ServerTime(
      () => 10,
      () => 42,
    )
    time.onAnswer(0, stamp)
    expect(time.hasDelta()).toBe(false)
    expect(time.now()).toBe(42)
  })

  it('learns only from answers of the API server', async () => {
    const { manager, clock } = fakeApi((request) => {
      clock.monotonic += 100
      return { headers: { timestamp: request.url.includes('mirror') ? '1' : '90000' }, data: { ret: 1 } }
    })
    await firstValueFrom(manager.api.get('https://mirror.example.test/a.bin'))
    expect(manager.getServerTime()).toBe(clock.system)
    await firstValueFrom(manager.api.post('/api/hall/notices', ''))
    // Sent at 1100, answered at 1200: 90000 + 50 - 1200.
    expect(manager.getServerTime() - clock.monotonic).toBe(88850)
    await firstValueFrom(manager.api.get('https://mirror.example.test/b.bin'))
    expect(manager.getServerTime() - clock.monotonic).toBe(88850)
  })
})
