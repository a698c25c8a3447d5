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
