import { readFileSync } from 'node:fs'
import { fileURLToPath, URL } from 'node:url'
import vue from '@vitejs/plugin-vue'
import { defineConfig, type Plugin } from 'vite'
import type { ManualChunkMeta } from 'rollup'
import { kitStylesOnDemand } from './scripts/kitStylesOnDemand'
import { configDefaults } from 'vitest/config'

/**
 * The component kit's icon font carries a remote fallback next to its embedded copy. The page
 * must never reach a remote host, so remote url() sources are dropped from every style sheet.
 */
export function dropRemoteFontSources(): Plugin {
  const remote = /,\s*url\(\s*["']?(?:https?:)?\/\/[^)]*\)\s*format\(\s*["'][^"']*["']\s*\)/g
  return {
    name: 'drop-remote-font-sources',
    enforce: 'pre',
    transform(code, id) {
      if (!id.split('?')[0]!.endsWith('.css')) return null
      return remote.test(code) ? { code: code.replace(remote, ''), map: null } : null
    },
  }
}

/**
 * Everything the page runs at start in one chunk: the modules the entry imports, directly or
 * through others, without a view that loads later. The engine fetches each file of the page
 * through the client's own scheme, one request at a time on the client's main thread, so some
 * seventy small shared chunks took longer to arrive than their code takes to run.
 */
export function startupChunk(): (id: string, meta: ManualChunkMeta) => string | undefined {
  let atStart: Set<string> | undefined
  return (id, { getModuleIds, getModuleInfo }) => {
    if (!atStart) {
      atStart = new Set()
      const pending = [...getModuleIds()].filter((module) => getModuleInfo(module)?.isEntry)
      for (let module = pending.pop(); module !== undefined; module = pending.pop()) {
        if (atStart.has(module)) continue
        atStart.add(module)
        pending.push(...(getModuleInfo(module)?.importedIds ?? []))
      }
    }
    return atStart.has(id) ? 'start' : undefined
  }
}

/**
 * The build identifier: one source, "platform.id" beside this file, built into the page here and
 * written into the installation's "config.json" as `platform` by the native build.
 */
export function platformDefine(): Record<string, string> {
  const id = readFileSync(new URL('./platform.id', import.meta.url), 'utf8').trim()
  if (!/^[0-9a-f]{12}$/.test(id)) throw new Error(`platform.id must hold 12 lower-case hexadecimal digits, not "${id}"`)
  return { __PLATFORM_ID__: JSON.stringify(id) }
}

export default defineConfig({
  define: platformDefine(),
  base: '/',
  plugins: [
    vue(),
    kitStylesOnDemand(fileURLToPath(new URL('./node_modules/vant/es', import.meta.url))),
    dropRemoteFontSources(),
  ],
  // Scripts are written in ASCII, other characters as escapes: the engine keeps a script's text
  // with two bytes a character once a single character needs them (the translation tables do),
  // and holds the page's start chunk for as long as the page runs.
  esbuild: { charset: 'ascii' },
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  build: {
    // The embedded engine.
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    // Every asset ships in the table; nothing is inlined as a data address except fonts the kit
    // already embeds.
    assetsInlineLimit: 0,
    rollupOptions: { output: { manualChunks: startupChunk() } },
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/unit/**/*.test.ts', 'tests/scripts/**/*.test.ts'],
    exclude: [...configDefaults.exclude, 'tests/page/**'],
    restoreMocks: true,
    // ./test runs these beside the native build on a two-core machine, where a test that takes
    // a second alone can take several: the limit catches a hang, not a slow machine.
    testTimeout: 30_000,
    // The kit's style sheets are imported beside its components: the kit goes through the
    // bundler, which reads style sheets, rather than straight to Node, which cannot.
    server: { deps: { inline: ['vant'] } },
  },
})
