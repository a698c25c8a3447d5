import { Observable } from 'rxjs'
import { CommonDialog } from '@/core/dialog/CommonDialog'
import { I18nHtml, I18nString } from '@/i18n'
import type { InitTask } from '../InitTaskManager'
import type { StartupServices } from '../StartupServices'

/** The statement, once per UTC day of the server's clock. */
export class StatementTask implements InitTask {
  constructor(private readonly services: StartupServices) {}

  run(): Observable<void> {
    return new Observable<void>((subscriber) => {
      if (this.services.isStatementShowedToday()) {
        subscriber.complete()
        return
      }
      const content = I18nHtml('splash_statement_content', { name: this.services.appName() })
      const dialog = new CommonDialog({
        title: '',
        content: `<div style="line-height: 140%">${content}</div>`,
        isContentHtml: true,
        contentTextAlign: 'left',
        confirm: I18nString('splash_statement_confirm'),
        disableCancel: true,
        cancelable: false,
      })
      dialog.on('Confirm', () => {
        dialog.dismiss()
        this.services.onStatementShowed()
        subscriber.complete()
      })
      dialog.show()
    })
  }
}
