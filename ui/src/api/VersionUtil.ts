/** A version of three dot-separated numbers, or nothing when the text is not one. */
export function parseVersion(text: string): [number, number, number] | undefined {
  const parts = text.trim().split('.')
  if (parts.length !== 3 || !parts.every((p) => /^\d+$/.test(p))) return undefined
  return parts.map(Number) as [number, number, number]
}

/** Negative when a is older than b, 0 when equal, positive when newer; compared major, minor, patch. */
export function compareVersions(a: string, b: string): number {
  const va = parseVersion(a)
  const vb = parseVersion(b)
  if (!va || !vb) throw new Error(`Not a version: ${va ? b : a}`)
  for (let i = 0; i < 3; i++) {
    const d = va[i]! - vb[i]!
    if (d !== 0) return d
  }
  return 0
}
