// A shared counter of running operations. While it is positive the page takes no clicks or keys;
// the visible overlay appears only when the wait lasts, so quick operations do not flash.
// The overlay draws the component kit's spinner from its markup, with the kit's style sheet.
import 'vant/es/loading/style/index'

const OVERLAY_DELAY_MS = 500
const FIRST_Z_INDEX = 10000

export class LoadingService {
  private count = 0
  private zIndex = FIRST_Z_INDEX
  private blocker: HTMLElement | undefined
  private overlay: HTMLElement | undefined
  private timer: ReturnType<typeof setTimeout> | undefined
  private readonly swallowKey = (event: KeyboardEvent) => {
    event.preventDefault()
    event.stopPropagation()
  }

  constructor(
    private readonly warn: (text: string) => void = (text) => console.warn(text),
    private readonly root: () => HTMLElement = () => document.body,
  ) {}

  get loadingCount(): number {
    return this.count
  }

  get isOverlayShown(): boolean {
    return this.overlay !== undefined
  }

  showLoading(): void {
    this.count++
    if (this.count <= 0) {
      this.warn('Loading not show')
      return
    }
    if (this.count !== 1) return
    this.block()
    this.timer = setTimeout(() => {
      this.timer = undefined
      this.showOverlay()
    }, OVERLAY_DELAY_MS)
  }

  hideLoading(): void {
    this.count--
    if (this.count < 0) {
      this.warn('Loading not hide, because count < 0')
      return
    }
    if (this.count !== 0) return
    if (this.timer !== undefined) clearTimeout(this.timer)
    this.timer = undefined
    this.overlay?.remove()
    this.overlay = undefined
    this.blocker?.remove()
    this.blocker = undefined
    window.removeEventListener('keydown', this.swallowKey, true)
  }

  private block(): void {
    const blocker = document.createElement('div')
    blocker.className = 'app-loading-blocker'
    blocker.style.cssText = `position:fixed;inset:0;z-index:${this.zIndex++};background:transparent;`
    this.root().appendChild(blocker)
    this.blocker = blocker
    window.addEventListener('keydown', this.swallowKey, true)
  }

  private showOverlay(): void {
    const overlay = document.createElement('div')
    overlay.className = 'app-loading-overlay'
    overlay.style.cssText =
      `position:fixed;inset:0;z-index:${this.zIndex++};display:flex;align-items:center;` +
      'justify-content:center;background:rgba(0,0,0,0.3);'
    overlay.innerHTML =
      '<div class="van-loading van-loading--circular" style="color:#fff"><span class="van-loading__spinner ' +
      'van-loading__spinner--circular" style="width:36px;height:36px"><svg class="van-loading__circular" ' +
      'viewBox="25 25 50 50"><circle cx="50" cy="50" r="20" fill="none"></circle></svg></span></div>'
    this.root().appendChild(overlay)
    this.overlay = overlay
  }
}
