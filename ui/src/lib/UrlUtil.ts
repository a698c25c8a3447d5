function currentUrl(): string {
  return typeof location === 'undefined' ? '' : location.href
}

function splitUrl(url: string): { base: string; query: string; hash: string } {
  const hashAt = url.indexOf('#')
  const hash = hashAt >= 0 ? url.slice(hashAt) : ''
  const rest = hashAt >= 0 ? url.slice(0, hashAt) : url
  const queryAt = rest.indexOf('?')
  return queryAt >= 0
    ? { base: rest.slice(0, queryAt), query: rest.slice(queryAt + 1), hash }
    : { base: rest, query: '', hash }
}

export const UrlUtil = {
  /**
   * The address when it parses and its scheme is http or https, else nothing. Addresses from the
   * service open in the system browser only then: another scheme could start another program.
   */
  webAddress(text: string | undefined): URL | undefined {
    if (!text) return undefined
    try {
      const url = new URL(text)
      return url.protocol === 'http:' || url.protocol === 'https:' ? url : undefined
    } catch {
      return undefined
    }
  },

  getQueryParameters(url: string = currentUrl()): Record<string, string> {
    return Object.fromEntries(new URLSearchParams(splitUrl(url).query))
  },

  getQueryParameter(name: string, url: string = currentUrl()): string | undefined {
    return new URLSearchParams(splitUrl(url).query).get(name) ?? undefined
  },

  stringifyQueryParameters(parameters: Record<string, unknown>, withPrefix = true): string {
    const search = new URLSearchParams()
    for (const [key, value] of Object.entries(parameters)) {
      if (value !== undefined && value !== null) search.append(key, String(value))
    }
    const text = search.toString()
    return withPrefix && text ? `?${text}` : text
  },

  /** Sets the parameter when it is absent, or (with `replace`) when it differs. */
  appendQuery(url: string, key: string, value: string, replace = false): string {
    const { base, query, hash } = splitUrl(url)
    const search = new URLSearchParams(query)
    const present = search.get(key)
    if (present !== null && (!replace || present === value)) return url
    search.set(key, value)
    return `${base}?${search.toString()}${hash}`
  },
}
