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
    ['a record that reads a holder', 'records/a.ts', "import { s } from '@/state/b'"],
    ['a holder that asks the service client', 'state/a.ts', "import { a } from '@/api/b'"],
    ['an error type that reads a holder', 'errors/a.ts', "import { s } from '../state/b'"],
  ])('refuses %s', (_case, file, line) => {
    const src = tree({
      [file]: line,
      'core/b.ts': '',
      'bridge/b.ts': '',
      'features/f/b.ts': '',
      'state/b.ts': '',
      'api/b.ts': '',
    })
    expect(check(src)).toHaveLength(1)
    expect(check(src)[0]).toContain('dependencies point down only')
  })

  it('lets a layer use itself, its neighbours of the same layer and everything below', () => {
    const src = tree({
      'main.ts': "import { m } from '@/features/f'",
      'features/f/index.ts': "import { a } from '@/api/a'\nimport { g } from '@/features/g'",
      'features/g/index.ts': "export { x } from './x'",
      'features/g/x.ts': "import { s } from '@/state/s'",
      'api/a.ts': "import { s } from '../state/s'\nimport { r } from '@/records/r'\nimport { e } from '@/errors/e'",
      'records/r.ts': "import { l } from '@/lib/l'",
      'state/s.ts': "import { e } from '@/errors/e'\nimport { l } from '@/lib/l'\nimport { ref } from 'vue'",
      'errors/e.ts': "import { i } from '@/i18n'",
      'i18n/index.ts': '',
      'core/c.ts': "import { b } from '@/bridge/b'",
      'bridge/b.ts': "import { sh } from '@/shell'\nimport { r } from '@/records/r'",
      'shell/index.ts': "import { l } from '@/lib/l'",
      'lib/l.ts': '',
    })
    expect(check(src)).toEqual([])
  })

  describe('between features', () => {
    it.each([
      [
        'an alias import past the front door',
        'features/b/index.ts',
        "import { y } from '@/features/a/y'",
        '@/features/a/y',
      ],
      ['a relative import into another feature', 'features/b/z.ts', "import { y } from '../a/y'", '../a/y'],
      [
        'its index named as a file',
        'features/b/z.ts',
        "import type { X } from '@/features/a/index'",
        '@/features/a/index',
      ],
      ['a lazy deep import', 'features/b/z.ts', "const v = () => import('@/features/a/y')", '@/features/a/y'],
      ['a deep import from the composition root', 'main.ts', "import { y } from '@/features/a/y'", '@/features/a/y'],
    ])('refuses %s', (_case, file, line, specifier) => {
      const src = tree({ 'features/a/index.ts': '', 'features/a/y.ts': '', [file]: line })
      expect(check(src)).toEqual([
        `${file} imports ${specifier}: outside its folder a feature is imported only as @/features/a`,
      ])
    })

    it('lets a feature use its own files by any path, and another feature through its front door', () => {
      const src = tree({
        'features/a/index.ts': "export { x } from './x'",
        'features/a/x.ts': "import { y } from '@/features/a/y'",
        'features/a/y.ts': '',
        'features/b/views/V.vue':
          "<script setup lang=\"ts\">\nimport { x } from '@/features/a'\nimport { z } from '../z'\n</script>",
        'features/b/z.ts': '',
        'main.ts': "import { a } from '@/features/a'",
      })
      expect(check(src)).toEqual([])
    })

    it.each([
      [
        'two features',
        {
          'features/a/index.ts': "import { b } from '@/features/b'",
          'features/b/index.ts': "import { a } from '@/features/a'",
        },
        'a -> b -> a',
      ],
      [
        'three features, one link type-only and one lazy',
        {
          'features/a/index.ts': "import type { B } from '@/features/b'",
          'features/b/index.ts': "const c = () => import('@/features/c')",
          'features/c/x.ts': "import { a } from '@/features/a'",
          'features/c/index.ts': '',
        },
        'a -> b -> c -> a',
      ],
    ])('refuses a cycle of %s, named once', (_case, files, cycle) => {
      expect(check(tree(files))).toEqual([`features form a cycle: ${cycle}`])
    })

    it('names each cycle once, and not a feature that only leads into one', () => {
      const src = tree({
        'features/a/index.ts': "import { b } from '@/features/b'",
        'features/b/index.ts': "import { a } from '@/features/a'",
        'features/c/index.ts': "import { a } from '@/features/a'\nimport { d } from '@/features/d'",
        'features/d/index.ts': "import { c } from '@/features/c'",
      })
      expect(check(src)).toEqual(['features form a cycle: a -> b -> a', 'features form a cycle: c -> d -> c'])
    })
  })

  it('names a folder that has no place in the order', () => {
    const src = tree({ 'widgets/w.ts': '' })
    expect(check(src)).toEqual(['widgets/w.ts: its folder has no place in the layer order'])
  })
})
