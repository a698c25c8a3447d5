/** The website as the footer shows it: without its web scheme and "//" (other addresses whole). */
export function websiteText(address: string): string {
  for (const scheme of ['https://', 'http://']) {
    if (address.startsWith(scheme)) return address.slice(scheme.length)
  }
  return address
}
