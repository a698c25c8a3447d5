import DOMPurify from 'dompurify'

// Notice content is the service's HTML. Only safe markup is shown; form parts are dropped as
// well, since a submit would navigate the page itself.
const FORBIDDEN = ['form', 'input', 'button', 'textarea', 'select', 'style']

export function sanitizeNoticeHtml(html: string): string {
  return DOMPurify.sanitize(html, { FORBID_TAGS: FORBIDDEN })
}

/**
 * The address of the link a click inside notice content landed on. The page itself never
 * follows it: the caller opens it in the system browser.
 */
export function clickedLink(event: Event): string | undefined {
  const target = event.target
  if (!(target instanceof Element)) return undefined
  const link = target.closest('a[href], area[href]')
  if (!link) return undefined
  event.preventDefault()
  return link.getAttribute('href') ?? undefined
}
