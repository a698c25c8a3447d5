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

export default defineConfig({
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
