import { readFileSync } from 'node:fs'
import { fileURLToPath, URL } from 'node:url'
import vue from '@vitejs/plugin-vue'
import { defineConfig, type Plugin } from 'vite'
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
  plugins: [vue(), dropRemoteFontSources()],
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
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/unit/**/*.test.ts', 'tests/scripts/**/*.test.ts'],
    exclude: [...configDefaults.exclude, 'tests/page/**'],
    restoreMocks: true,
  },
})
