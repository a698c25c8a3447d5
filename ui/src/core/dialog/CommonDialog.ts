import { reactive } from 'vue'
import CommonWhiteDialog from './CommonWhiteDialog.vue'
import { mountDialog, nextDialogZIndex, type MountedDialog } from './mountDialog'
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

/** The common dialog. Its buttons do not close it: listeners call dismiss. */
export class CommonDialog extends Emitter<DialogEvents> {
  private mounted: MountedDialog | undefined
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
      zIndex: nextDialogZIndex(),
    })
  }

  get isShown(): boolean {
    return this.mounted !== undefined
  }

  show(): this {
    if (this.mounted) return this
    const state = this.state
    this.mounted = mountDialog(
      CommonWhiteDialog,
      () => ({
        ...state,
        onClickTitle: () => this.emit('clickTitle'),
        onCancel: () => this.emit('Cancel'),
        onConfirm: () => this.emit('Confirm'),
        onClickOutside: () => {
          if (state.cancelable) this.dismiss()
        },
      }),
      () => this.emit('Dismiss'),
    )
    return this
  }

  /** Changes what the dialog shows while it is open. */
  update(options: Partial<Pick<CommonDialogOptions, 'disableCancel' | 'confirm' | 'cancel'>>): void {
    Object.assign(this.state, options)
  }

  dismiss(): void {
    const mounted = this.mounted
    if (!mounted) return
    this.mounted = undefined
    mounted.unmount()
  }
}
