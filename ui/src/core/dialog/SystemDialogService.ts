import type { DialogModule } from '@/shell'
import { I18nString } from '@/i18n'

export interface SaveOptions {
  title?: string
  defaultPath?: string
  filters?: { name: string; extensions: string[] }[]
}

/** The shell's own (system) dialogs. */
export class SystemDialogService {
  constructor(
    private readonly dialog: DialogModule,
    private readonly logError: (text: string, error: unknown) => void,
  ) {}

  showConfirm(options: { title?: string; content: string; cancel?: string; confirm?: string }): Promise<boolean> {
    return this.dialog.confirm({
      title: options.title ?? '',
      message: options.content,
      okLabel: options.confirm ?? I18nString('common_confirm'),
      cancelLabel: options.cancel ?? I18nString('common_cancel'),
    })
  }

  async showMessage(options: {
    title?: string
    content: string
    confirm?: string
    type?: 'info' | 'warning' | 'error'
  }): Promise<void> {
    try {
      await this.dialog.message({
        title: options.title ?? '',
        message: options.content,
        kind: options.type ?? 'info',
        okLabel: options.confirm ?? I18nString('common_confirm'),
      })
    } catch (error) {
      this.logError('Show message failed.', error)
    }
  }

  async save(options: SaveOptions): Promise<string | undefined> {
    return (await this.dialog.save(options)) ?? undefined
  }
}
