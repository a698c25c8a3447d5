import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { Observable, type Subscriber } from 'rxjs'
import { Emitter } from '@/lib/Emitter'
import { NoticeDialogManager } from '@/features/main/notices/NoticeDialogManager'
import { NoticeManager } from '@/features/main/notices/NoticeManager'
import {
  NOTICE_SLIDE_FRAMES,
  NOTICE_SLIDE_MS,
  NOTICE_STAY_MS,
  NoticePlayer,
} from '@/features/main/notices/NoticePlayer'
import { NoticeShowedRecord } from '@/features/main/notices/noticeShowed'
import { NoticesLoadManager } from '@/features/main/notices/NoticesLoadManager'
import type { Notices } from '@/features/main/notices/notices'
import type { NoticeBean } from '@/records/hall'
import type { NoticeShowedBean } from '@/state/beans'

const notice = (title: string, popup = true): NoticeBean => ({
  title,
  content: `<p>${title}</p>`,
  notify_time: 1,
  popup,
})

class FakeNotices extends Emitter<{ NoticesChanged: Notices }> {
  current: Notices | undefined
  getNotices = () => this.current
  set(...list: NoticeBean[]) {
    this.current = { notices: list }
    this.emit('NoticesChanged', this.current)
  }
}

describe('NoticeManager with the strip player', () => {
  // The players share the page's motion clock: each test's go with it.
  const players: NoticePlayer[] = []
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance', 'Date'] }))
  afterEach(() => {
    for (const player of players.splice(0)) player.dispose()
    vi.useRealTimers()
  })

  function strip(...list: NoticeBean[]) {
    const source = new FakeNotices()
    source.current = { notices: list }
    const manager = NoticeManager.create(source)
    const player = new NoticePlayer()
    players.push(player)
    const titles = () => player.state.lines.map((line) => `${line.notice.title}:${line.phase}`)
    return { source, manager, player, titles }
  }
  const step = NOTICE_SLIDE_MS / NOTICE_SLIDE_FRAMES

  it('alternates two notices every 5.3 s: a 300 ms slide in even steps, then 5000 ms on show', () => {
    const { manager, player, titles } = strip(notice('A'), notice('B'))
    const visible: boolean[] = []
    player.on('visibilityChanged', (shown) => visible.push(shown))
    expect(player.state.visible).toBe(false)
    manager.addPlayer(player)
    expect(visible).toEqual([true])
    const slides: string[] = []
    const watchSlide = () => {
      for (let at = 0; at < NOTICE_SLIDE_FRAMES; at++) {
        vi.advanceTimersByTime(step)
        slides.push(`${titles().join(' ')} ${player.state.slid.toFixed(2)}`)
      }
    }
    watchSlide()
    expect(slides.splice(0)).toEqual(['A:entering 0.33', 'A:entering 0.67', 'A:shown 0.00'])
    vi.advanceTimersByTime(NOTICE_STAY_MS - 1)
    expect(titles()).toEqual(['A:shown'])
    vi.advanceTimersByTime(1)
    watchSlide()
    expect(slides.splice(0)).toEqual(['A:leaving B:entering 0.33', 'A:leaving B:entering 0.67', 'B:shown 0.00'])
    vi.advanceTimersByTime(NOTICE_STAY_MS + step)
    expect(titles()).toEqual(['B:leaving', 'A:entering'])
    expect(visible).toEqual([true])
  })

  it('keeps a lone notice on show without animating it again', () => {
    const { manager, player, titles } = strip(notice('A'))
    manager.addPlayer(player)
    vi.advanceTimersByTime(60_000)
    expect(titles()).toEqual(['A:shown'])
  })

  it('plays new notices once the one on show has had its time, from the first when it is gone', () => {
    const { source, manager, player, titles } = strip(notice('A'), notice('B'))
    manager.addPlayer(player)
    vi.advanceTimersByTime(NOTICE_SLIDE_MS + 1000)
    source.set(notice('C'), notice('D'))
    expect(titles()).toEqual(['A:shown'])
    vi.advanceTimersByTime(NOTICE_STAY_MS - 1000 + step)
    expect(titles()).toEqual(['A:leaving', 'C:entering'])
  })

  it('stays hidden without notices and starts when the first ones arrive', () => {
    const { source, manager, player, titles } = strip()
    manager.addPlayer(player)
    expect(player.state.visible).toBe(false)
    source.set(notice('A'))
    expect(player.state.visible).toBe(true)
    vi.advanceTimersByTime(step)
    expect(titles()).toEqual(['A:entering'])
  })

  it('a removed player stops: its timers end and its lines are cleared', () => {
    const { manager, player, titles } = strip(notice('A'), notice('B'))
    manager.addPlayer(player)
    manager.removePlayer(player)
    vi.advanceTimersByTime(step)
    player.dispose()
    vi.advanceTimersByTime(60_000)
    expect(titles()).toEqual([])
    expect(vi.getTimerCount()).toBe(0)
  })

  it('a tap asks for the notice on show', () => {
    const { manager, player } = strip(notice('A'), notice('B'))
    const clicked: string[] = []
    player.on('clickNotice', (n) => clicked.push(n.title))
    player.click()
    manager.addPlayer(player)
    vi.advanceTimersByTime(NOTICE_SLIDE_MS + NOTICE_STAY_MS + 10)
    player.click()
    expect(clicked).toEqual(['B'])
  })
})

describe('NoticeDialogManager', () => {
  const DAY = 86_400_000
  const dayStart = Date.UTC(2026, 0, 10)

  function popUp(...list: NoticeBean[]) {
    const source = new FakeNotices()
    source.current = { notices: list }
    let stored: NoticeShowedBean | undefined
    const clock = { now: dayStart + 10 * 3600_000 }
    const showed = new NoticeShowedRecord(
      { getLastNoticeShowed: () => stored, setLastNoticeShowed: (s) => (stored = s) },
      () => clock.now,
    )
    const routes = new Emitter<{ AfterRoute: { to: { name?: unknown }; from: { name?: unknown } } }>()
    const shown: string[] = []
    const closers: Array<() => void> = []
    let queued = 0
    const tasks: Array<(complete: () => void) => void> = []
    NoticeDialogManager.create({
      notices: source,
      showed,
      routes: { onAfterRoute: (listener) => routes.on('AfterRoute', listener) },
      queue: {
        require: (task) => {
          tasks.push(task)
          return ++queued
        },
      },
      showDialog: (n, onClosed) => {
        shown.push(n.title)
        closers.push(onClosed)
      },
    })
    const go = (name: string) => routes.emit('AfterRoute', { to: { name }, from: {} })
    const runQueue = () => {
      while (tasks.length) tasks.shift()!(() => undefined)
    }
    /** Runs the queue and confirms every dialog it showed. */
    const read = () => {
      runQueue()
      while (closers.length) closers.shift()!()
    }
    return { source, clock, go, shown, runQueue, read, closers, stored: () => stored }
  }

  it('pops the first notice up once a UTC day of the service clock, and again when it changes', () => {
    const t = popUp(notice('A'), notice('B'))
    t.go('SplashView')
    t.read()
    expect(t.shown).toEqual([])
    t.go('MainView')
    t.read()
    expect(t.shown).toEqual(['A'])
    expect(t.stored()).toEqual({ notice: notice('A'), time: t.clock.now })
    // Leaving and coming back the same day: nothing.
    t.go('ServerListView')
    t.clock.now = dayStart + DAY - 1
    t.go('MainView')
    t.read()
    expect(t.shown).toEqual(['A'])
    // The next UTC day: again.
    t.go('ServerListView')
    t.clock.now = dayStart + DAY
    t.go('MainView')
    t.read()
    expect(t.shown).toEqual(['A', 'A'])
    // A new first notice the same day: at once.
    t.source.set(notice('C'), notice('A'))
    t.read()
    expect(t.shown).toEqual(['A', 'A', 'C'])
  })

  it('needs the popup flag on the first notice and follows changes only on the main screen', () => {
    const t = popUp(notice('A', false), notice('B'))
    t.go('MainView')
    t.go('SettingView')
    t.source.set(notice('C'))
    t.runQueue()
    expect(t.shown).toEqual([])
    t.go('MainView')
    t.runQueue()
    expect(t.shown).toEqual(['C'])
  })

  it('a queued pop-up ends at once while another notice dialog is still open', () => {
    const t = popUp(notice('A'))
    t.go('MainView')
    t.runQueue()
    t.source.set(notice('B'))
    t.runQueue()
    expect(t.shown).toEqual(['A'])
    t.closers[0]!()
    t.source.set(notice('C'))
    t.runQueue()
    expect(t.shown).toEqual(['A', 'C'])
  })
})

describe('NoticesLoadManager', () => {
  class Focus extends Emitter<{ FocusedChanged: boolean }> {
    focused = false
    isAppFocused = () => this.focused
    set(focused: boolean) {
      this.focused = focused
      this.emit('FocusedChanged', focused)
    }
  }

  function loader() {
    const focus = new Focus()
    const signIn = new Emitter<{ SignInChanged: void }>()
    const requests: Subscriber<Notices>[] = []
    const cancelled: number[] = []
    const errors: string[] = []
    const manager = NoticesLoadManager.create({
      fetch: () =>
        new Observable<Notices>((subscriber) => {
          const at = requests.push(subscriber) - 1
          return () => cancelled.push(at)
        }),
      focus,
      signIn,
      logger: { i: () => undefined, w: () => undefined, e: (text) => errors.push(text) },
    })
    const changes: string[][] = []
    manager.on('NoticesChanged', (n) => changes.push(n.notices.map((x) => x.title)))
    return { focus, signIn, requests, cancelled, errors, manager, changes }
  }

  it('loads on start when focused and on every focus gain; losing the focus cancels the load', () => {
    const t = loader()
    t.focus.focused = true
    t.manager.start()
    t.manager.start()
    expect(t.requests).toHaveLength(1)
    t.focus.set(false)
    expect(t.cancelled).toEqual([0])
    t.focus.set(true)
    expect(t.requests).toHaveLength(2)
  })

  it('asks again when the sign-in changes: a load refused for a stale token is not the last word', () => {
    const t = loader()
    t.focus.focused = true
    t.manager.start()
    t.requests[0]!.error(new Error('token expired'))
    t.signIn.emit('SignInChanged')
    expect(t.requests).toHaveLength(2)
    t.requests[1]!.next({ notices: [notice('A')] })
    expect(t.changes).toEqual([['A']])
  })

  it('announces a reply only when it differs from the one kept; a failure is logged', () => {
    const t = loader()
    t.manager.start()
    expect(t.requests).toHaveLength(0)
    t.focus.set(true)
    t.requests[0]!.next({ notices: [notice('A')] })
    t.focus.set(true)
    t.requests[1]!.next({ notices: [notice('A')] })
    t.focus.set(true)
    t.requests[2]!.next({ notices: [notice('A'), notice('B')] })
    t.focus.set(true)
    t.requests[3]!.error(new Error('down'))
    expect(t.changes).toEqual([['A'], ['A', 'B']])
    expect(t.manager.getNotices()?.notices).toHaveLength(2)
    expect(t.errors).toEqual(['Load notices failed.'])
  })
})
