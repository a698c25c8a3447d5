import { describe, expect, it } from 'vitest'
import { resolve } from 'node:path'
import { kitStylesOnDemand } from '../../scripts/kitStylesOnDemand'

type Transform = (this: { error: (message: string) => never }, code: string, id: string) => { code: string } | null
const transform = kitStylesOnDemand(resolve('node_modules/vant/es')).transform as Transform
const context = {
  error: (message: string): never => {
    throw new Error(message)
  },
}
const styleImports = (result: { code: string } | null) =>
  (result?.code.match(/^import 'vant\/es\/[^']+';$/gm) ?? []).map((line) => line.slice(8, -2))

describe('the kit styles that come with the kit components', () => {
  it.each([
    [
      "import { Icon as VanIcon, Badge } from 'vant'",
      '/p/src/A.vue',
      ['vant/es/icon/style/index', 'vant/es/badge/style/index'],
    ],
    ['import { SwipeItem, type SwipeInstance } from "vant"', '/p/src/A.ts', ['vant/es/swipe-item/style/index']],
    // Components shown only through a function call bring the sheet of the folder the function is in.
    [
      "import {\n  showToast,\n  showLoadingToast,\n  closeToast,\n} from 'vant'",
      '/p/src/A.ts',
      ['vant/es/toast/style/index'],
    ],
    ["import { showConfirmDialog } from 'vant'", '/p/src/A.ts', ['vant/es/dialog/style/index']],
    ["import { showImagePreview } from 'vant'", '/p/src/A.ts', ['vant/es/image-preview/style/index']],
    ["import { Icon } from 'vant'", '/p/src/A.vue?vue&type=style&index=0&scoped=true&lang.css', []],
    ["import { Icon } from 'vant'", '/p/node_modules/x/index.ts', []],
    ["import { Icon } from 'vant'", '/p/tests/unit/A.test.ts', []],
    ["import { ref } from 'vue'", '/p/src/A.ts', []],
  ])('%s in %s brings %j', (code, id, sheets) => {
    expect(styleImports(transform.call(context, code, id))).toEqual(sheets)
  })

  it('stops the build at a name the kit does not export, rather than leave a component bare', () => {
    expect(() => transform.call(context, "import { Gadget } from 'vant'", '/p/src/A.ts')).toThrow(/"Gadget"/)
  })
})
