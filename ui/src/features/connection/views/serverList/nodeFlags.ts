// The flag shown beside a node: one picture per lower-case two-letter region code (the ISO 3166-1
// codes and a few reserved ones), a generic flag for anything else. The pictures are the
// flag-icons set; the build gives each its own hashed address.
const pictures = import.meta.glob<string>('/node_modules/flag-icons/flags/4x3/*.svg', {
  eager: true,
  query: '?url',
  import: 'default',
})

const byFile = new Map(Object.entries(pictures).map(([path, url]) => [path.replace(/^.*\/([a-z-]+)\.svg$/, '$1'), url]))

/** Codes whose picture has another name in the set. */
const ALIASES: Record<string, string> = {
  ac: 'sh-ac', // Ascension Island
  ta: 'sh-ta', // Tristan da Cunha
  ea: 'es', // Ceuta and Melilla fly Spain's flag
}

/** Two-letter pictures of the set that are no region code of the table. */
const NOT_REGIONS = new Set(['pc', 'xx'])

function flagTable(): ReadonlyMap<string, string> {
  const table = new Map<string, string>()
  for (const [file, url] of byFile) {
    if (/^[a-z]{2}$/.test(file) && !NOT_REGIONS.has(file)) table.set(file, url)
  }
  for (const [code, file] of Object.entries(ALIASES)) {
    const url = byFile.get(file)
    if (url !== undefined) table.set(code, url)
  }
  return table
}

export const FLAGS: ReadonlyMap<string, string> = flagTable()

/** The set's blank flag with a cross. */
export const GENERIC_FLAG: string = byFile.get('xx') ?? ''

/** The flag of a region code as the service sends it; the lookup is exact, so "JP" is unknown. */
export function flagOf(code: string | undefined): string {
  return (code !== undefined && FLAGS.get(code)) || GENERIC_FLAG
}
