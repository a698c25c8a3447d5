import { createApp, h, type Component } from 'vue'

let nextZIndex = 2000

/** The stacking order of the next dialog: each dialog lies over the ones before it. */
export function nextDialogZIndex(): number {
  return nextZIndex++
}

export interface MountedDialog {
  unmount(): void
}

/**
 * Mounts a dialog component in a new element at the end of the page body. The props are read on
 * every render, so a reactive object keeps the dialog up to date; `onUnmounted` runs once it is gone.
 */
export function mountDialog(
  component: Component,
  props: () => Record<string, unknown>,
  onUnmounted?: () => void,
): MountedDialog {
  const host = document.createElement('div')
  document.body.appendChild(host)
  const app = createApp({ render: () => h(component, props()), unmounted: onUnmounted })
  app.mount(host)
  return {
    unmount: () => {
      app.unmount()
      host.remove()
    },
  }
}
