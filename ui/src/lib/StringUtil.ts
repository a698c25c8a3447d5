export const StringUtil = {
  isValidUrl(text: string): boolean {
    return text.startsWith('http://') || text.startsWith('https://')
  },

  /** No base or an absolute path gives the path; an empty path gives the base. */
  buildUrl(base: string | undefined | null, path: string): string {
    if (!base || StringUtil.isValidUrl(path)) return path
    if (!path) return base
    return base.replace(/\/+$/, '') + '/' + path.replace(/^\/+/, '')
  },

  zeroNumber(n: number, width: number): string {
    const text = String(n)
    return width < 2 ? text : text.padStart(width, '0')
  },

  /**
   * The number's decimal text cut (not rounded) after `decimals` places, without trailing zeros.
   * The text is taken at 15 significant digits first so that binary noise (2.3 - 0.1 =
   * 2.1999999999999997) does not cut a digit the user never had.
   */
  formatString(n: number, decimals: number): string {
    if (!Number.isFinite(n)) return String(n)
    const text = plainDecimal(Number(n.toPrecision(15)))
    const [whole, fraction = ''] = text.split('.')
    if (decimals <= 0) return whole === '-0' ? '0' : whole!
    const cut = fraction.slice(0, decimals).replace(/0+$/, '')
    const result = cut ? `${whole}.${cut}` : whole!
    return result === '-0' ? '0' : result
  },

  getErrorString(error: unknown): string {
    if (error instanceof Error) return error.message
    if (typeof error === 'string') return error
    return String(error)
  },
}

/** Decimal text without an exponent. */
function plainDecimal(n: number): string {
  const text = String(n)
  if (!/e/i.test(text)) return text
  return n.toFixed(20).replace(/0+$/, '').replace(/\.$/, '')
}
