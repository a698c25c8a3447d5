import { afterEach, describe, expect, it } from 'vitest'
import { followBanner, type BannerBean, type BannerJumpDeps } from '@/features/main/home/bannerJump'
import { giftPose } from '@/features/main/home/giftMotion'
import { planBox, type PlanInput } from '@/features/main/home/planBox'
import { routeConfirmHtml, routeIntro } from '@/features/main/home/routeTexts'
import { currentLanguage, UiLanguage } from '@/i18n'
import { websiteText } from '@/features/main/home/websiteText'
import { badgeText, contributeMainTab, mainTabs, resetMainTabs } from '@/features/main/tabs/mainTabs'
import { clickedLink } from '@/features/main/notices/noticeHtml'
import { Route } from '@/records/enums'
import { BillingType } from '@/records/enums'
import type { AccountInfoBean } from '@/state/beans'

const NOW = Date.UTC(2026, 5, 1, 12)
const GB = 1024 ** 3

const account = (fields: Partial<AccountInfoBean>): AccountInfoBean => ({
  node_class: 1,
  node_group: 1,
  expire_time_v2: NOW + 86_400_000,
  u: 0,
  d: 0,
  transfer_enable: 10 * GB,
  billing_type: BillingType.TIME,
  ...fields,
})

describe('the plan box', () => {
  const box = (input: Partial<PlanInput>, logs: string[] = []) =>
    planBox({
      signedIn: true,
      account: undefined,
      configBillingType: undefined,
      now: NOW,
      logError: (text) => logs.push(text),
      ...input,
    })

  it('asks for a sign-in in the words of the billing type that applies', () => {
    expect(box({ signedIn: false })).toEqual({ signedIn: false, loginText: 'Sign in' })
    expect(box({ signedIn: false, configBillingType: BillingType.TRAFFIC })).toEqual({
      signedIn: false,
      loginText: 'Sign in to see your plan',
    })
    // The account's type wins over the configuration's.
    expect(box({ signedIn: false, configBillingType: BillingType.TRAFFIC, account: account({}) })).toMatchObject({
      loginText: 'Sign in',
    })
  })

  it('shows the plan state of each billing type', () => {
    const expiry = new Date(NOW + 86_400_000)
    const local = `${expiry.getFullYear()}-${String(expiry.getMonth() + 1).padStart(2, '0')}-${String(expiry.getDate()).padStart(2, '0')} ${String(expiry.getHours()).padStart(2, '0')}:${String(expiry.getMinutes()).padStart(2, '0')}`
    const cases: { name: string; account: AccountInfoBean; lines: { text: string; refresh: boolean }[] }[] = [
      { name: 'time', account: account({}), lines: [{ text: `Expires ${local}`, refresh: true }] },
      {
        name: 'lifelong',
        account: account({ expire_time_v2: -1 }),
        lines: [{ text: 'Lifelong VIP', refresh: true }],
      },
      {
        name: 'time over',
        account: account({ expire_time_v2: NOW }),
        lines: [{ text: 'VIP expired', refresh: true }],
      },
      {
        name: 'traffic',
        account: account({ billing_type: BillingType.TRAFFIC, u: 1536 * 1024 ** 2, d: 0 }),
        lines: [{ text: '1.5GB/10GB', refresh: true }],
      },
      {
        name: 'traffic over',
        account: account({ billing_type: BillingType.TRAFFIC, u: 6 * GB, d: 4 * GB }),
        lines: [{ text: 'Traffic used up', refresh: true }],
      },
      {
        name: 'both',
        account: account({ billing_type: BillingType.TABP, expire_time_v2: -1, d: 1024 }),
        lines: [
          { text: '1KB/10GB', refresh: false },
          { text: 'Lifelong VIP', refresh: true },
        ],
      },
      {
        name: 'both, time over',
        account: account({ billing_type: BillingType.TABP, expire_time_v2: NOW - 1, d: 20 * GB }),
        lines: [{ text: 'VIP expired', refresh: true }],
      },
      {
        name: 'both, traffic over',
        account: account({ billing_type: BillingType.TABP, d: 20 * GB }),
        lines: [{ text: 'Traffic used up', refresh: true }],
      },
    ]
    for (const c of cases) expect(box({ account: c.account }), c.name).toEqual({ signedIn: true, lines: c.lines })
  })

  it('counts an unknown billing type as invalid and logs it', () => {
    const logs: string[] = []
    expect(box({ account: account({ billing_type: 7 as never }) }, logs)).toEqual({
      signedIn: true,
      lines: [{ text: 'VIP expired', refresh: true }],
    })
    expect(logs).toEqual(['Wrong billing type: 7'])
  })
})

describe('the route texts', () => {
  afterEach(() => (currentLanguage.value = UiLanguage.EN))

  it.each(Object.values(UiLanguage))('give the route list intros that stand alone in %s', (language) => {
    currentLanguage.value = language
    // A fragment made to follow the route's name ("to reach...", "以访问...") reads wrong as a subtitle.
    for (const route of [Route.OUT, Route.IN]) expect(routeIntro(route)).not.toMatch(/^(to\b|以)/)
  })

  it.each(Object.values(UiLanguage))(
    'is one question in %s, not a sentence with a question mark after it',
    (language) => {
      currentLanguage.value = language
      for (const route of [Route.OUT, Route.IN]) {
        const question = routeConfirmHtml(route)
          .split('<br>')[0]!
          .replace(/<[^>]+>/g, '')
        expect(question).not.toMatch(/[.。：:][^?？]*[?？]|[.。]\s*[吗嗎]/)
      }
    },
  )
})

describe('the tab bar', () => {
  it("shows a badge as nothing at 0, the number up to 99 and '99+' above", () => {
    expect([0, 1, 99, 100, 1234].map(badgeText)).toEqual([undefined, '1', '99', '99+', '99+'])
  })

  it('orders the tabs by place; a feature takes the place of a placeholder, never the reverse', () => {
    resetMainTabs()
    contributeMainTab({ index: 3, title: 'mine', icon: 'a', placeholder: true })
    contributeMainTab({ index: 0, title: 'home', icon: 'b' })
    contributeMainTab({ index: 2, title: 'agent', icon: 'c' })
    contributeMainTab({ index: 2, title: 'agent', icon: 'stand-in', placeholder: true })
    contributeMainTab({ index: 3, title: 'mine', icon: 'd' })
    expect(mainTabs().map((t) => `${t.index}:${t.icon}`)).toEqual(['0:b', '2:c', '3:d'])
    expect(() => contributeMainTab({ index: 0, title: 'home', icon: 'e' })).toThrow(/contributed twice/)
    resetMainTabs()
  })
})

describe('addresses from the service', () => {
  it('shows the website without its web scheme', () => {
    expect(
      ['https://www.example.com', 'http://example.com/x', 'ftp://example.com', 'example.com'].map(websiteText),
    ).toEqual(['www.example.com', 'example.com/x', 'ftp://example.com', 'example.com'])
  })

  it('takes the address of a link tapped in a notice and keeps the page where it is', () => {
    const box = document.createElement('div')
    box.innerHTML = '<p>Read <a href="https://example.com/news"><b>the news</b></a> or <span>this</span></p>'
    const click = (selector: string) => {
      const event = new MouseEvent('click', { bubbles: true, cancelable: true })
      let href: string | undefined
      box.addEventListener('click', (e) => (href = clickedLink(e)), { once: true })
      box.querySelector(selector)!.dispatchEvent(event)
      return { href, prevented: event.defaultPrevented }
    }
    expect(click('b')).toEqual({ href: 'https://example.com/news', prevented: true })
    expect(click('span')).toEqual({ href: undefined, prevented: false })
  })
})

describe('a tap on a banner', () => {
  function deps(signedIn: boolean, token = 't0k/en') {
    const calls: string[] = []
    const d: BannerJumpDeps = {
      isLogined: () => signedIn,
      toShop: () => void calls.push('shop'),
      toInvite: () => void calls.push('invite'),
      credentials: async () => {
        calls.push('credentials')
        return token
      },
      showLoading: () => void calls.push('loading'),
      hideLoading: () => void calls.push('loaded'),
      open: async (url) => void calls.push('open ' + url),
      logger: { e: (text) => void calls.push('error ' + text) },
    }
    return { d, calls }
  }
  const browser = (jump_path: string, need_login = true): BannerBean => ({
    cover: 'c',
    browser: { jump_type: 0, jump_path, need_login },
  })

  it('follows each kind of banner', async () => {
    const cases: { banner: BannerBean; signedIn: boolean; calls: string[] }[] = [
      { banner: { cover: 'c', app: { jump_path: 'shop' } }, signedIn: false, calls: ['shop'] },
      { banner: { cover: 'c', app: { jump_path: 'invite' } }, signedIn: true, calls: ['invite'] },
      { banner: { cover: 'c', app: { jump_path: 'lottery' } }, signedIn: true, calls: [] },
      {
        banner: browser('https://p.example/promo?a=1'),
        signedIn: true,
        calls: ['loading', 'credentials', 'loaded', 'open https://p.example/promo?a=1&token=t0k%2Fen'],
      },
      // The token never travels in the clear.
      {
        banner: browser('http://p.example/promo'),
        signedIn: true,
        calls: ['loading', 'credentials', 'loaded', 'open http://p.example/promo'],
      },
      { banner: browser('https://p.example/promo'), signedIn: false, calls: ['open https://p.example/promo'] },
      { banner: browser('https://p.example/free', false), signedIn: true, calls: ['open https://p.example/free'] },
      { banner: browser('not a url'), signedIn: true, calls: ['error Wrong banner jump path: not a url'] },
      // The router's outside opening refuses what is no web address.
      { banner: browser('ms-settings:network', false), signedIn: true, calls: ['open ms-settings:network'] },
    ]
    for (const c of cases) {
      const { d, calls } = deps(c.signedIn)
      await followBanner(c.banner, d)
      expect(calls, JSON.stringify(c.banner)).toEqual(c.calls)
    }
  })

  it('hides the overlay when the credentials fail, and hands the failure on', async () => {
    const { d, calls } = deps(true)
    d.credentials = async () => {
      throw new Error('no token')
    }
    await expect(followBanner(browser('https://p.example/'), d)).rejects.toThrow('no token')
    expect(calls).toEqual(['loading', 'loaded'])
  })
})

describe('the lottery gift', () => {
  it.each([
    [0, 'none'],
    [1 / 12, 'translateY(-3.13%) rotate(-4.00deg)'],
    [2 / 12, 'translateY(-6.25%) rotate(-8.00deg)'],
    [3 / 12, 'none'],
    [5 / 12, 'translateY(-6.25%) rotate(8.00deg)'],
    [6 / 12, 'none'],
    [0.75, 'none'],
    [0.999, 'none'],
  ])('at %f of its loop it stands at %s (it hops in the first half and rests in the second)', (phase, pose) => {
    expect(giftPose(phase)).toBe(pose)
  })
})
