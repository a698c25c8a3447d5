import { describe, expect, it } from 'vitest'
import { Observable, of, type Subscriber } from 'rxjs'
import { Emitter } from '@/lib/Emitter'
import { MessageManager } from '@/features/rewards/MessageManager'

class SignIn extends Emitter<{ Login: unknown; Logout: unknown }> {
  signedIn = false
  isLogined = () => this.signedIn
}

class Focus extends Emitter<{ FocusedChanged: boolean }> {
  focused = true
  isAppFocused = () => this.focused
  set(focused: boolean) {
    this.focused = focused
    this.emit('FocusedChanged', focused)
  }
}

function counter() {
  const signIn = new SignIn()
  const focus = new Focus()
  const loads: Subscriber<number>[] = []
  const cancelled: number[] = []
  const errors: string[] = []
  const manager = MessageManager.create({
    signIn,
    focus,
    fetchUnread: () =>
      new Observable<number>((subscriber) => {
        const at = loads.push(subscriber) - 1
        return () => cancelled.push(at)
      }),
    fetchList: () => of([]),
    logger: { e: (text) => errors.push(text) },
  })
  const counts: number[] = []
  manager.on('UnreadNumChanged', (n) => counts.push(n))
  return { signIn, focus, loads, cancelled, errors, manager, counts }
}

describe('MessageManager', () => {
  it('counts while signed in: at sign-in and each focus gain, announcing changes only', () => {
    const t = counter()
    t.manager.start()
    expect(t.loads).toHaveLength(0)
    t.signIn.signedIn = true
    t.signIn.emit('Login', {})
    t.loads[0]!.next(3)
    t.focus.set(false)
    t.focus.set(true)
    t.loads[1]!.next(3)
    t.focus.set(true)
    t.loads[2]!.next(100)
    expect(t.counts).toEqual([3, 100])
    expect(t.manager.getUnreadNum()).toBe(100)
  })

  it('sign-out cancels the load, stops following the focus and clears the count', () => {
    const t = counter()
    t.signIn.signedIn = true
    t.manager.start()
    t.loads[0]!.next(5)
    t.focus.set(true)
    t.signIn.signedIn = false
    t.signIn.emit('Logout', {})
    expect(t.cancelled).toContain(1)
    t.focus.set(true)
    expect(t.loads).toHaveLength(2)
    expect(t.counts).toEqual([5, 0])
  })

  it('reading the list leaves nothing unread; a failed load is only logged', () => {
    const t = counter()
    t.signIn.signedIn = true
    t.manager.start()
    t.loads[0]!.next(2)
    t.focus.set(true)
    t.loads[1]!.error(new Error('down'))
    t.manager.getList().subscribe()
    expect(t.counts).toEqual([2, 0])
    expect(t.errors).toEqual(['Load message unread failed.'])
  })

  it('a count asked before the messages were read does not bring the badge back', () => {
    const t = counter()
    t.signIn.signedIn = true
    t.manager.start()
    t.loads[0]!.next(2)
    t.focus.set(true)
    t.manager.getList().subscribe()
    expect(t.cancelled).toContain(1)
    t.loads[1]!.next(2)
    expect(t.counts).toEqual([2, 0])
    expect(t.manager.getUnreadNum()).toBe(0)
  })
})
