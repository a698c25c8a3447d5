import { BillingType, MailFilterMode, Route } from './enums'
import {
  array,
  boolean,
  number,
  object,
  oneOf,
  optional,
  record,
  string,
  withDefault,
  type Infer,
  type Schema,
} from '@/lib/schema'

const versionName: Schema<string> = {
  check: (v): v is string => typeof v === 'string' && /^\d+\.\d+\.\d+$/.test(v),
  equals: (a, b) => a === b,
}

export const VersionInfoSchema = object({
  /** Three numbers separated by dots. */
  versionName,
  must: boolean,
  downloadUrls: array(string),
  content: string,
})
export type VersionInfo = Infer<typeof VersionInfoSchema>
export const VersionInfo = record('VersionInfo', VersionInfoSchema)

const nonEmpty: Schema<string> = {
  check: (v): v is string => typeof v === 'string' && v.length > 0,
  equals: (a, b) => a === b,
}

export const ServerConfigSchema = object({
  data: object({
    apiServer: nonEmpty,
    version: optional(
      object({
        mac: optional(VersionInfoSchema),
        windows: optional(VersionInfoSchema),
        linux: optional(VersionInfoSchema),
      }),
    ),
    userAgreement: optional(string),
    privacyPolicy: optional(string),
    officialWebsite: string,
    /** The enciphered list of server-configuration addresses. */
    endpoints: optional(string),
  }),
})
export type ServerConfigBean = Infer<typeof ServerConfigSchema>
export const ServerConfigBean = record('ServerConfigBean', ServerConfigSchema)

export const RuleUrlsSchema = object({ in: string, out: string, global: string })
export type RuleUrls = Infer<typeof RuleUrlsSchema>

export const ConfigBeanSchema = object({
  is_email_register: boolean,
  is_email_verify: boolean,
  mail_filter_mode: oneOf(MailFilterMode),
  mail_filter_list: array(string),
  is_phone_register: boolean,
  is_phone_verify: boolean,
  is_invite_force: boolean,
  is_skip_third_register_invite: withDefault(boolean, false),
  is_account_login: boolean,
  is_phone_code_login: boolean,
  is_google_login: boolean,
  min_withdraw_amount: number,
  pop_vip_activity_day: number,
  faq_url: string,
  common_use_url: string,
  common_problem_url: optional(string),
  invite_url: string,
  register_reward_time: number,
  invite_reward_time: number,
  available_routes: array(oneOf(Route)),
  billing_type: oneOf(BillingType),
  time_shop: boolean,
  traffic_shop: boolean,
  close_switch: boolean,
  display_coupon: boolean,
  rule: RuleUrlsSchema,
  black_rule: RuleUrlsSchema,
})
export type ConfigBean = Infer<typeof ConfigBeanSchema>
export const ConfigBean = record('ConfigBean', ConfigBeanSchema)

export const UploadInfoBean = record('UploadInfoBean', object({ url: string, token: string, key: string }))
