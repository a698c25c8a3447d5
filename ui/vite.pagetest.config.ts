import { fileURLToPath, URL } from 'node:url'
import vue from '@vitejs/plugin-vue'
import { defineConfig } from 'vite'
import { kitStylesOnDemand } from './scripts/kitStylesOnDemand'
import { dropRemoteFontSources, platformDefine } from './vite.config'

// The page-test app: the real application core with small test views.
export default defineConfig({
  root: fileURLToPath(new URL('./tests/page/app', import.meta.url)),
  base: '/',
  define: platformDefine(),
  plugins: [
    vue(),
    kitStylesOnDemand(fileURLToPath(new URL('./node_modules/vant/es', import.meta.url))),
    dropRemoteFontSources(),
  ],
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  build: {
    target: 'chrome102',
    outDir: fileURLToPath(new URL('./.pagetest-dist', import.meta.url)),
    emptyOutDir: true,
  },
  logLevel: 'warn',
})
