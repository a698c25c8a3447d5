import isEmail from 'validator/es/lib/isEmail'
import { MailFilterMode } from '@/records/enums'

/** Code points, so that a character outside the basic plane counts once. */
const lengthOf = (text: string) => [...text].length

/** Checks of what the user types on the account pages. */
export const ValidUtil = {
  isValidEmail: (email: string): boolean => isEmail(email),
  /** Exactly 11 decimal digits. */
  isValidPhone: (phone: string): boolean => /^[0-9]{11}$/.test(phone),
  isValidAccount: (account: string): boolean => account.length > 0,
  isValidPassword: (password: string): boolean => lengthOf(password) >= 6 && lengthOf(password) <= 14,

  /** Phone numbers are checked and sent without any blank ("138 0000 0001"). */
  phoneOf: (typed: string): string => typed.replace(/\s+/g, ''),
  /** Every other field loses its leading and trailing blanks only. */
  textOf: (typed: string): string => typed.trim(),
}

/** The lower-cased part after the last "@": the domain the mail filter judges. */
export function emailDomain(email: string): string {
  return email.slice(email.lastIndexOf('@') + 1).toLowerCase()
}

/** Whether the service's mail filter lets an address register; CLOSED lets every address. */
export function isEmailDomainAllowed(email: string, mode: number, list: readonly string[]): boolean {
  if (mode !== MailFilterMode.WHITELIST && mode !== MailFilterMode.BLACKLIST) return true
  const domain = emailDomain(email)
  const listed = list.some((entry) => entry.toLowerCase() === domain)
  return mode === MailFilterMode.WHITELIST ? listed : !listed
}
