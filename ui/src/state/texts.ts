import { currentLanguage, type UiLanguage } from '@/i18n'

// Texts of the download manager's own failures.
const en = {
  download_wrong_content_type: 'This address was already downloaded as another kind of file',
  save_download_record_failed: 'Failed to save the download record',
}
type Key = keyof typeof en

const tables: Record<UiLanguage, Record<Key, string>> = {
  en,
  zh: {
    download_wrong_content_type: '该地址已作为其他类型的文件下载',
    save_download_record_failed: '保存下载记录失败',
  },
  'zh-HK': {
    download_wrong_content_type: '此地址已作為其他類型的檔案下載',
    save_download_record_failed: '儲存下載記錄失敗',
  },
  'zh-TW': {
    download_wrong_content_type: '此網址已作為其他類型的檔案下載',
    save_download_record_failed: '儲存下載紀錄失敗',
  },
}

export function downloadText(key: Key): string {
  return tables[currentLanguage.value]?.[key] ?? en[key]
}
