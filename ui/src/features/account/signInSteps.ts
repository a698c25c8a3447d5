import type { Observable } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import { CommonRepository } from '@/api/CommonRepository'
import { CentralHub } from '@/core/hub/CentralHub'
import { RouterImpl } from '@/core/router/RouterImpl'
import { underLoading } from '@/core/ui/underLoading'
import { I18nString, type I18nKey } from '@/i18n'
import { LoginManager } from './LoginManager'
import { ValidUtil } from './ValidUtil'
import { VerifyRepository } from './VerifyRepository'

/** How a phone-code or Google identity without an account registers (the route's `type`). */
export const ThirdPartyType = { PHONE_CODE: 0, GOOGLE: 1 } as const
export type ThirdPartyType = (typeof ThirdPartyType)[keyof typeof ThirdPartyType]

/** A check's message, shown as a toast. */
export function toastKey(key: I18nKey, parameters?: Record<string, string>): void {
  CentralHub.toastService.toastInfo(I18nString(key, parameters))
}

/** Back past the sign-in pages, then every screen that asked for the login hears it. */
export function signedIn(pagesBack: number, registered: boolean): void {
  RouterImpl.getInstance().back(pagesBack)
  LoginManager.getInstance().onLoginSuccess(registered)
}

/** An account change went through: its message, and back to the page before. */
export function doneAndBack(key: I18nKey): void {
  CentralHub.toastService.toastInfo(I18nString(key))
  RouterImpl.getInstance().back()
}

/** The user left the sign-in page: the waiting screens hear CANCELED. */
export function signInCanceled(): void {
  RouterImpl.getInstance().back()
  LoginManager.getInstance().onLoginFailed(new ApiError(ApiErrorCode.CANCELED, I18nString('login_canceled')))
}

export function registerByThirdParty(type: ThirdPartyType, token: string, inviteCode: string): Observable<void> {
  const verify = VerifyRepository.getInstance()
  return type === ThirdPartyType.PHONE_CODE
    ? verify.registerByPhoneCode(token, inviteCode)
    : verify.registerByGoogle(token, inviteCode)
}

/**
 * A phone-code or Google login that found no account: the invitation page when the service wants
 * to offer it, else a registration at once without an invitation code.
 * `run` keeps the registration among the page's running requests.
 */
export function continueWithoutAccount(
  type: ThirdPartyType,
  error: ApiError,
  run: (registration: Observable<void>, onDone: () => void) => void,
): void {
  const token = (error.data as { token?: string } | undefined)?.token ?? ''
  const config = CommonRepository.getInstance().getApiConfigFromLocal()
  if (config && (!config.is_skip_third_register_invite || config.is_invite_force)) {
    const router = RouterImpl.getInstance()
    if (type === ThirdPartyType.PHONE_CODE) router.toRegisterByPhoneCode(token)
    else router.toRegisterByGoogle(token)
    return
  }
  run(underLoading(registerByThirdParty(type, token, '')), () => signedIn(1, true))
}

export function isNotRegistered(error: unknown): error is ApiError {
  return error instanceof ApiError && error.code === ApiErrorCode.NOT_REGISTER
}

export type CodeTarget = 'phone' | 'email'

/**
 * Sends a verification code after checking the typed phone or e-mail; resolves true once it was
 * sent (the page then starts its countdown). Check messages and errors are toasted.
 */
export function sendVerificationCode(
  target: CodeTarget,
  typed: string,
  run: (sending: Observable<void>, onDone: () => void) => void,
  onSent: () => void,
): void {
  const common = CommonRepository.getInstance()
  if (target === 'phone') {
    const phone = ValidUtil.phoneOf(typed)
    if (!ValidUtil.isValidPhone(phone)) return toastKey('forget_password_wrong_phone')
    run(underLoading(common.sendPhoneCode(phone)), onSent)
  } else {
    if (!ValidUtil.isValidEmail(typed)) return toastKey('forget_password_wrong_email')
    run(underLoading(common.sendEmailCode(typed)), onSent)
  }
}

/**
 * The phone (blanks removed) or the e-mail (trimmed) of the selected tab and the password, checked
 * in that order; a failed check is toasted and gives nothing.
 */
export function checkedContact(
  target: CodeTarget,
  typed: { phone: string; email: string; password: string },
): { contact: string; password: string } | undefined {
  const contact = target === 'phone' ? ValidUtil.phoneOf(typed.phone) : ValidUtil.textOf(typed.email)
  const password = ValidUtil.textOf(typed.password)
  if (target === 'phone' && !ValidUtil.isValidPhone(contact)) return void toastKey('forget_password_wrong_phone')
  if (target === 'email' && !ValidUtil.isValidEmail(contact)) return void toastKey('forget_password_wrong_email')
  if (!ValidUtil.isValidPassword(password)) return void toastKey('register_password_prompt')
  return { contact, password }
}

/** Opens a document address of the server configuration in the browser, when there is one. */
export function openDocument(url: string | undefined): void {
  if (!url) return
  RouterImpl.getInstance()
    .toExternalWebResult(url)
    .catch((error: unknown) => CentralHub.toastService.toastError(error))
}
