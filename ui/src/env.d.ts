/// <reference types="vite/client" />

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

declare module '@vant/touch-emulator'

/** The build identifier (platform.id), 12 lower-case hexadecimal digits. */
declare const __PLATFORM_ID__: string
