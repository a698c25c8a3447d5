// Addresses that come from the service (help, guide, website, banners, notices) open in the
// system browser only when they are web addresses; anything else could start another program.

/** The address when it parses and its scheme is http or https, else nothing. */
export function webAddress(text: string | undefined): URL | undefined {
  if (!text) return undefined
  try {
    const url = new URL(text)
    return url.protocol === 'http:' || url.protocol === 'https:' ? url : undefined
  } catch {
    return undefined
  }
}

export interface WebOpener {
  open(url: string): Promise<void>
  logger: { w(text: string, error?: unknown): void }
}

/** Opens a web address in the system browser; another kind of address is logged and left. */
export async function openWebAddress(text: string | undefined, opener: WebOpener): Promise<void> {
  const url = webAddress(text)
  if (!url) {
    opener.logger.w('Not a web address, not opened: ' + String(text))
    return
  }
  await opener.open(text!)
}
