import { currentLanguage, type UiLanguage } from '@/i18n'
import { ApiErrorCode } from './ApiErrorCode'

// The client's own error texts, in the page's language (en when missing).
const en = {
  api_error_rule_invalid: 'Failed to validate rules format',
  api_error_response_error: 'Response Format Error',
  api_error_net_exception: 'Network Error',
  api_error_canceled: 'Request Cancellation',
  api_error_failed: 'Operation Failed',
  api_error_user_forbidden: 'User Disabled',
  api_error_token_expired: 'Token Expiration',
  db_not_open: 'The database is not open',
  net_timeout: 'the service did not answer in time.',
  net_no_host: "the service's address could not be found.",
  net_unreachable: 'the service could not be reached.',
  net_secure: 'a secure connection to the service could not be made.',
  net_broken: 'the connection to the service broke off.',
  net_failed: 'the request did not get through.',
  net_advice: 'Check your network connection and try again.',
}

export type ApiErrorTextKey = keyof typeof en

const zh: Record<ApiErrorTextKey, string> = {
  api_error_rule_invalid: '规则格式校验失败',
  api_error_response_error: '响应格式错误',
  api_error_net_exception: '网络错误',
  api_error_canceled: '请求已取消',
  api_error_failed: '操作失败',
  api_error_user_forbidden: '用户已被禁用',
  api_error_token_expired: '登录已过期',
  db_not_open: '数据库未打开',
  net_timeout: '服务未能及时响应。',
  net_no_host: '找不到服务的地址。',
  net_unreachable: '无法连接到服务。',
  net_secure: '无法与服务建立安全连接。',
  net_broken: '与服务的连接中断了。',
  net_failed: '请求未能送达。',
  net_advice: '请检查网络连接后重试。',
}

const zhHK: Record<ApiErrorTextKey, string> = {
  api_error_rule_invalid: '規則格式校驗失敗',
  api_error_response_error: '回應格式錯誤',
  api_error_net_exception: '網絡錯誤',
  api_error_canceled: '請求已取消',
  api_error_failed: '操作失敗',
  api_error_user_forbidden: '用戶已被停用',
  api_error_token_expired: '登入已過期',
  db_not_open: '數據庫未打開',
  net_timeout: '服務未能及時回應。',
  net_no_host: '找不到服務的地址。',
  net_unreachable: '無法連接到服務。',
  net_secure: '無法與服務建立安全連接。',
  net_broken: '與服務的連接中斷了。',
  net_failed: '請求未能送達。',
  net_advice: '請檢查網絡連接後重試。',
}

const zhTW: Record<ApiErrorTextKey, string> = {
  api_error_rule_invalid: '規則格式驗證失敗',
  api_error_response_error: '回應格式錯誤',
  api_error_net_exception: '網路錯誤',
  api_error_canceled: '請求已取消',
  api_error_failed: '操作失敗',
  api_error_user_forbidden: '使用者已被停用',
  api_error_token_expired: '登入已過期',
  db_not_open: '資料庫未開啟',
  net_timeout: '服務未能及時回應。',
  net_no_host: '找不到服務的位址。',
  net_unreachable: '無法連線到服務。',
  net_secure: '無法與服務建立安全連線。',
  net_broken: '與服務的連線中斷了。',
  net_failed: '請求未能送達。',
  net_advice: '請檢查網路連線後重試。',
}

const tables: Record<UiLanguage, Record<ApiErrorTextKey, string>> = { en, zh, 'zh-HK': zhHK, 'zh-TW': zhTW }

export function apiErrorText(key: ApiErrorTextKey): string {
  return tables[currentLanguage.value]?.[key] ?? en[key]
}

const keyOfCode: Partial<Record<number, ApiErrorTextKey>> = {
  [ApiErrorCode.RULE_INVALID]: 'api_error_rule_invalid',
  [ApiErrorCode.RESPONSE_ERROR]: 'api_error_response_error',
  [ApiErrorCode.NET_EXCEPTION]: 'api_error_net_exception',
  [ApiErrorCode.CANCELED]: 'api_error_canceled',
  [ApiErrorCode.FAILED]: 'api_error_failed',
  [ApiErrorCode.USER_FORBIDDEN]: 'api_error_user_forbidden',
  [ApiErrorCode.TOKEN_EXPIRED]: 'api_error_token_expired',
}

/** The code's default text, else FAILED's. */
export function defaultMessageOf(code: number): string {
  return apiErrorText(keyOfCode[code] ?? 'api_error_failed')
}
