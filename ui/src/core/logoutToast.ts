import type { I18nKey } from '@/i18n'
import { CommonUtil } from '@/lib/CommonUtil'

export const LogoutCode = {
  LOGOUT: 0,
  TOKEN_INVALID: 1,
  OTHER_USER_LOGIN: 2,
  LOGIN_ERROR: 3,
  SWITCH_ACCOUNT: 4,
  CANCEL_ACCOUNT: 5,
} as const

/** The toast text key for a logout, or nothing for the logouts the user caused knowingly. */
export function logoutToastKey(code: number): I18nKey | undefined {
  switch (code) {
    case LogoutCode.LOGOUT:
      return 'logout_success'
    case LogoutCode.TOKEN_INVALID:
    case LogoutCode.OTHER_USER_LOGIN:
      return 'logout_outdated'
    case LogoutCode.LOGIN_ERROR:
    case LogoutCode.SWITCH_ACCOUNT:
    case LogoutCode.CANCEL_ACCOUNT:
      return undefined
    default:
      CommonUtil.debugThrow(new Error(`unknown logout code: ${code}`))
      return undefined
  }
}
