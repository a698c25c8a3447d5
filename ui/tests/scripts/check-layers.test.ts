import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
// @ts-expect-error: a plain Node script without type declarations
import { findViolations } from '../../scripts/check-layers.mjs'

const check = findViolations as (srcDir: string) => string[]
let dir: string | undefined

/** A small src/ tree: path -> file text. */
function tree(files: Record<string, string>): string {
  dir = mkdtempSync(join(tmpdir(), 'layers-'))
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, path)), { recursive: true })
    writeFileSync(join(dir, path), text)
  }
  return dir
}

afterEach(() => {
  if (dir) rmSync(dir, { recursive: true, force: true })
  dir = undefined
})

describe('layer check', () => {
  it('passes the real source tree', () => {
    expect(check(resolve('src'))).toEqual([])
  })

  it.each([
    ['an alias import upwards', 'lib/a.ts', "import { x } from '@/core/b'"],
    ['a relative import upwards', 'shell/a.ts', "import { x } from '../bridge/b'"],
    ['a type-only import upwards', 'core/a.ts', "import type { X } from '@/features/f/b'"],
    ['a lazy import upwards', 'bridge/a.ts', "const v = () => import('@/state/b')"],
    ['a re-export upwards', 'api/a.ts', "export { x } from '@/features/f/b'"],
  ])('refuses %s', (_case, file, line) => {
    const src = tree({ [file]: line, 'core/b.ts': '', 'bridge/b.ts': '', 'features/f/b.ts': '', 'state/b.ts': '' })
    expect(check(src)).toHaveLength(1)
    expect(check(src)[0]).toContain('dependencies point down only')
  })

  it('lets a layer use itself, its neighbours of the same layer and everything below', () => {
    const src = tree({
      'main.ts': "import { m } from '@/features/f'",
      'features/f/index.ts': "import { a } from '@/api/a'\nimport { g } from '@/features/g/x'",
      'features/g/x.ts': "import { s } from '@/state/s'",
      'api/a.ts': "import { s } from '../state/s'\nimport { c } from '@/core/c'",
      'state/s.ts': "import { a } from '@/api/a'\nimport { l } from '@/lib/l'\nimport { ref } from 'vue'",
      'core/c.ts': "import { b } from '@/bridge/b'",
      'bridge/b.ts': "import { sh } from '@/shell'",
      'shell/index.ts': "import { l } from '@/lib/l'",
      'lib/l.ts': '',
    })
    expect(check(src)).toEqual([])
  })

  it('names a folder that has no place in the order', () => {
    const src = tree({ 'widgets/w.ts': '' })
    expect(check(src)).toEqual(['widgets/w.ts: its folder has no place in the layer order'])
  })
})
