import { createApp, h, reactive, type App } from 'vue'
import CommonWhiteDialog from './CommonWhiteDialog.vue'
import { Emitter } from '@/lib/Emitter'
import { I18nString } from '@/i18n'

export interface CommonDialogOptions {
  content: string
  /** The content is HTML (sanitised before it is shown). */
  isContentHtml?: boolean
  title?: string
  cancel?: string
  confirm?: string
  contentTextAlign?: string
  /** No cancel button. */
  disableCancel?: boolean
  /** A click outside closes the dialog (default true). */
  cancelable?: boolean
}

type DialogEvents = { clickTitle: void; Cancel: void; Confirm: void; Dismiss: void }

let nextZIndex = 2000

/** The common dialog. Its buttons do not close it: listeners call dismiss. */
export class CommonDialog extends Emitter<DialogEvents> {
  private app: App | undefined
  private host: HTMLElement | undefined
  private readonly state

  constructor(options: CommonDialogOptions) {
    super()
    this.state = reactive({
      show: true,
      content: options.content,
      isContentHtml: options.isContentHtml ?? false,
      title: options.title ?? I18nString('common_dialog_title'),
      cancel: options.cancel ?? I18nString('common_cancel'),
      confirm: options.confirm ?? I18nString('common_confirm'),
      contentTextAlign: options.contentTextAlign ?? 'center',
      disableCancel: options.disableCancel ?? false,
      cancelable: options.cancelable ?? true,
      zIndex: nextZIndex++,
    })
  }

  get isShown(): boolean {
    return this.app !== undefined
  }

  show(): this {
    if (this.app) return this
    const host = document.createElement('div')
    document.body.appendChild(host)
    const state = this.state
    this.app = createApp({
      render: () =>
        h(CommonWhiteDialog, {
          ...state,
          onClickTitle: () => this.emit('clickTitle'),
          onCancel: () => this.emit('Cancel'),
          onConfirm: () => this.emit('Confirm'),
          onClickOutside: () => {
            if (state.cancelable) this.dismiss()
          },
        }),
      unmounted: () => this.emit('Dismiss'),
    })
    this.app.mount(host)
    this.host = host
    return this
  }

  dismiss(): void {
    const app = this.app
    if (!app) return
    this.app = undefined
    app.unmount()
    this.host?.remove()
    this.host = undefined
  }
}
