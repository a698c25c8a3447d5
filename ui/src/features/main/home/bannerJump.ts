// Where a tap on a banner leads: a page of the client, or a web page in the system browser, for a
// signed-in user with a one-time token of the service.
import type { BannerBean } from '@/records/hall'

export type { BannerBean } from '@/records/hall'

export interface BannerJumpDeps {
  /** The router's outside opening: a web address in the system browser, anything else refused. */
  open(url: string): Promise<void>
  isLogined(): boolean
  toShop(): void
  toInvite(): void
  /** `/api/user/passport/h5/credentials`: the token for a web page of the signed-in user. */
  credentials(): Promise<string>
  showLoading(): void
  hideLoading(): void
  logger: { e(text: string, error?: unknown): void }
}

/** Follows a banner. Failures of the credentials or the opening reach the caller. */
export async function followBanner(banner: BannerBean, deps: BannerJumpDeps): Promise<void> {
  if (banner.app) {
    if (banner.app.jump_path === 'shop') deps.toShop()
    else if (banner.app.jump_path === 'invite') deps.toInvite()
    return
  }
  const browser = banner.browser
  if (!browser) return
  if (!browser.need_login || !deps.isLogined()) return deps.open(browser.jump_path)
  let url: URL
  try {
    url = new URL(browser.jump_path)
  } catch {
    deps.logger.e('Wrong banner jump path: ' + browser.jump_path)
    return
  }
  deps.showLoading()
  let token: string
  try {
    token = await deps.credentials()
  } finally {
    deps.hideLoading()
  }
  // The token is the user's session on the web: it travels only over an encrypted connection.
  if (url.protocol === 'https:') url.searchParams.append('token', token)
  return deps.open(url.toString())
}
