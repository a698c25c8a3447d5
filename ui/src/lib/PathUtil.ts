import { ref } from 'vue'

/** Set at start-up from the terminal type: "\" on Windows, else "/". */
export const pathDelimiter = ref('/')

export const PathUtil = {
  get delimiter(): string {
    return pathDelimiter.value
  },

  join(...parts: string[]): string {
    const d = pathDelimiter.value
    const escaped = d.replace(/\\/g, '\\\\')
    return parts
      .filter((part) => part !== '')
      .map((part, i) => {
        let p = part
        if (i > 0) p = p.replace(new RegExp(`^(${escaped})+`), '')
        if (i < parts.length - 1) p = p.replace(new RegExp(`(${escaped})+$`), '')
        return p
      })
      .join(d)
  },

  basename(path: string): string {
    const parts = path.split(/[\\/]+/).filter(Boolean)
    return parts[parts.length - 1] ?? ''
  },

  dirname(path: string): string {
    const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'))
    return at <= 0 ? (at === 0 ? path[0]! : '') : path.slice(0, at)
  },
}
