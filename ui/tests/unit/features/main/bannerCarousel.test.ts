import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, h, nextTick, shallowRef } from 'vue'
import BannerCarousel from '@/features/main/home/BannerCarousel.vue'
import type { BannerBean } from '@/features/main/home/bannerJump'
import { trackSlides, trackTransform, turnSteps } from '@/features/main/home/bannerTrack'
import { fakeIntersection } from '../../support/intersection'

describe('the banner track', () => {
  it('puts a copy of the last banner before the first and of the first after the last', () => {
    expect(trackSlides(0)).toEqual([])
    expect(trackSlides(1)).toEqual([0])
    expect(trackSlides(3)).toEqual([2, 0, 1, 2, 0])
  })

  it.each([
    [0, 1, 'none'],
    [0, 3, 'translateX(-100.000%)'],
    [-1, 3, 'none'],
    [1.5, 3, 'translateX(-250.000%)'],
  ])('stands at %f of %i banners with %s', (position, count, transform) => {
    expect(trackTransform(position, count)).toBe(transform)
  })

  it.each([
    [0, 1, [1 / 3, 2 / 3, 1]],
    [2, 3, [7 / 3, 8 / 3, 0]],
    [0, -1, [-1 / 3, -2 / 3, 2]],
    [0.5, 0, [1 / 3, 1 / 6, 0]],
  ])('moves from %f to %i through %j, ending on a banner of its own', (from, to, steps) => {
    const positions = turnSteps(from, to, 3, 3)
    expect(positions).toHaveLength(3)
    positions.forEach((position, at) => expect(position).toBeCloseTo(steps[at]!))
  })
})

describe('the banner carousel', () => {
  let view: ReturnType<typeof fakeIntersection>
  const banners: BannerBean[] = ['a', 'b', 'c'].map((name) => ({ cover: `https://x.example/${name}.png` }))

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] })
    view = fakeIntersection()
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
  })

  function mounted(initial = banners) {
    const host = document.createElement('div')
    document.body.append(host)
    const tapped: string[] = []
    const list = shallowRef(initial)
    const app = createApp({
      render: () => h(BannerCarousel, { banners: list.value, onTap: (b: BannerBean) => tapped.push(b.cover) }),
    })
    app.mount(host)
    const root = host.querySelector<HTMLElement>('.banner-carousel')
    if (root) Object.defineProperty(root, 'clientWidth', { value: 300 })
    const track = host.querySelector<HTMLElement>('.banner-carousel__track')!
    const shown = () =>
      [...host.querySelectorAll('.banner-carousel__dot')].findIndex((dot) =>
        dot.classList.contains('banner-carousel__dot--active'),
      )
    const pointer = (type: string, x: number, at: number) => {
      const event = new MouseEvent(type, { clientX: x, bubbles: true }) as PointerEvent
      Object.defineProperty(event, 'pointerId', { value: 1 })
      Object.defineProperty(event, 'timeStamp', { value: at })
      track.dispatchEvent(event)
    }
    return { host, track, shown, tapped, pointer, list, unmount: () => app.unmount() }
  }
  /** The track's transforms, one a tick, for the given time. */
  async function watch(track: HTMLElement, ms: number) {
    const seenTransforms: string[] = []
    for (let at = 0; at < ms; at += 100) {
      vi.advanceTimersByTime(100)
      await nextTick()
      if (seenTransforms.at(-1) !== track.style.transform) seenTransforms.push(track.style.transform)
    }
    return seenTransforms
  }

  it('turns every 4 s while on screen, in two steps, on from the last to the first', async () => {
    const carousel = mounted()
    expect(await watch(carousel.track, 8000)).toEqual(['translateX(-100.000%)'])
    view.show(true)
    const turns = await watch(carousel.track, 13_000)
    expect(turns).toEqual([
      'translateX(-100.000%)',
      'translateX(-150.000%)',
      'translateX(-200.000%)',
      'translateX(-250.000%)',
      'translateX(-300.000%)',
      'translateX(-350.000%)',
      'translateX(-100.000%)',
    ])
    expect(carousel.shown()).toBe(0)
    view.show(false)
    expect(await watch(carousel.track, 8000)).toEqual(['translateX(-100.000%)'])
    carousel.unmount()
  })

  it('turns once its banners arrive after it was drawn without any', async () => {
    const carousel = mounted([])
    expect(carousel.host.querySelector('.banner-carousel')).toBeNull()
    carousel.list.value = banners
    await nextTick()
    await nextTick()
    view.show(true)
    const track = carousel.host.querySelector<HTMLElement>('.banner-carousel__track')!
    expect(await watch(track, 4300)).toEqual([
      'translateX(-100.000%)',
      'translateX(-150.000%)',
      'translateX(-200.000%)',
    ])
    carousel.unmount()
  })

  it('the arrows turn it either way, round the ends', async () => {
    const carousel = mounted()
    carousel.host.querySelector<HTMLElement>('.banner-carousel__arrow--prev')!.click()
    await watch(carousel.track, 300)
    expect(carousel.shown()).toBe(2)
    carousel.host.querySelector<HTMLElement>('.banner-carousel__arrow--next')!.click()
    await watch(carousel.track, 300)
    expect(carousel.shown()).toBe(0)
    carousel.unmount()
  })

  it('a drag past half a banner turns it, a short slow one springs back, and neither counts as a tap', async () => {
    const carousel = mounted()
    carousel.pointer('pointerdown', 200, 0)
    carousel.pointer('pointermove', 100, 500)
    await nextTick()
    expect(carousel.track.style.transform).toBe('translateX(-133.333%)')
    carousel.pointer('pointerup', 40, 1000)
    carousel.track.querySelectorAll<HTMLElement>('.banner-carousel__item')[1]!.click()
    await watch(carousel.track, 300)
    expect(carousel.shown()).toBe(1)

    carousel.pointer('pointerdown', 100, 2000)
    carousel.pointer('pointermove', 150, 3000)
    carousel.pointer('pointerup', 150, 3000)
    await watch(carousel.track, 300)
    expect(carousel.shown()).toBe(1)
    expect(carousel.track.style.transform).toBe('translateX(-200.000%)')
    expect(carousel.tapped).toEqual([])

    carousel.pointer('pointerdown', 100, 4000)
    carousel.pointer('pointerup', 101, 4100)
    carousel.track.querySelectorAll<HTMLElement>('.banner-carousel__item')[2]!.click()
    expect(carousel.tapped).toEqual(['https://x.example/b.png'])
    carousel.unmount()
  })

  it('a single banner stands still, without dots or arrows', async () => {
    const carousel = mounted(banners.slice(0, 1))
    await nextTick()
    view.show(true)
    expect(await watch(carousel.track, 8000)).toEqual(['none'])
    expect(carousel.host.querySelector('.banner-carousel__dots, .banner-carousel__arrow')).toBeNull()
    carousel.unmount()
  })
})
