import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Plugin } from 'vite'

/**
 * The names of an import or export list ("a, b as c"): each as the module has it (`inside`) and
 * as the list gives it on (`outside`).
 */
function namesOf(list: string): { inside: string; outside: string }[] {
  return list
    .split(',')
    .map((entry) => entry.trim().split(/\s+as\s+/))
    .filter(([inside]) => inside)
    .map(([inside, outside]) => ({ inside: inside!, outside: outside ?? inside! }))
}

/**
 * Which of the kit's folders gives each name the kit exports: the kit's index re-exports every
 * folder, and each folder's index names what it exports (`Toast`, `showToast`, `showLoadingToast`
 * and `closeToast` all come from "toast").
 */
export function kitExportFolders(kitRoot: string): Map<string, string> {
  const folders = new Map<string, string>()
  const index = readFileSync(join(kitRoot, 'index.mjs'), 'utf8')
  for (const [, folder] of index.matchAll(/export \* from "\.\/([^/"]+)\/index\.mjs"/g)) {
    const code = readFileSync(join(kitRoot, folder!, 'index.mjs'), 'utf8')
    for (const [, names] of code.matchAll(/export\s*\{([^}]*)\}/g)) {
      for (const { outside } of namesOf(names!)) if (outside !== 'default') folders.set(outside, folder!)
    }
  }
  return folders
}

/**
 * The component kit's styles come with the components that use them: an import of names from
 * 'vant' also imports the style sheets of the folders those names come from (a function such as
 * `showToast` brings the toast's sheet, and each sheet brings those of the parts it draws with).
 * The kit's whole sheet is some 160 KB of rules, most of them for components the page never
 * shows, that the engine would parse at every start, keep in memory and match on every style
 * change. A component in a view that loads later brings its sheet with that view.
 */
export function kitStylesOnDemand(kitRoot: string): Plugin {
  const kitImport = /import\s*\{([^}]*)\}\s*from\s*['"]vant['"]/g
  let folders: Map<string, string> | undefined
  return {
    name: 'kit-styles-on-demand',
    transform(code, id) {
      const [file, query = ''] = id.split('?')
      // The page's own modules only: not the kit's, nor the tests', whose texts may quote imports.
      const ours = /\.(ts|vue)$/.test(file!) && !/\.test\.ts$|\/node_modules\//.test(file!)
      if (!ours || query.includes('type=style')) return null
      const sheets = new Set<string>()
      for (const [, names] of code.matchAll(kitImport)) {
        folders ??= kitExportFolders(kitRoot)
        for (const { inside: name } of namesOf(names!)) {
          if (name.startsWith('type ')) continue
          const folder = folders.get(name)
          if (folder === undefined) this.error(`"${name}" is not a name the component kit exports (${file})`)
          if (existsSync(join(kitRoot, folder, 'style', 'index.mjs')))
            sheets.add(`import 'vant/es/${folder}/style/index';\n`)
        }
      }
      return sheets.size > 0 ? { code: [...sheets].join('') + code, map: null } : null
    },
  }
}
