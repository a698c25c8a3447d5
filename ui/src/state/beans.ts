import {
  boolean,
  number,
  object,
  oneOf,
  optional,
  record,
  storedObject,
  string,
  withDefault,
  type Infer,
} from '@/lib/schema'
import { BillingType, ClashMode, EnhancedMode, Route } from '@/records/enums'
import { NoticeBeanSchema } from '@/records/hall'
import { InfoBeanSchema } from '@/records/user'
import { stateEnv } from './environment'

export const RULE_KINDS = ['Out', 'In', 'Global', 'BlackOut', 'BlackIn', 'BlackGlobal'] as const
export type RuleKind = (typeof RULE_KINDS)[number]

// The page's own records (its settings and state) are declared with storedObject: every field
// reads when absent, so a field added later never makes the user's stored entry fail its checks.
// The copies of the service's records it keeps (account, user, servers, configurations) follow the
// service's rules and are fetched again when they no longer read.

export const VpnServerSchema = storedObject({ labelCode: withDefault(string, ''), proxyName: withDefault(string, '') })
export type VpnServer = Infer<typeof VpnServerSchema>
export const VpnServer = record('VpnServer', VpnServerSchema)

/** The notice last popped up; a copy of the service's record, dropped alone when it no longer reads. */
export const NoticeShowedBeanSchema = storedObject({ notice: optional(NoticeBeanSchema), time: withDefault(number, 0) })
export type NoticeShowedBean = Infer<typeof NoticeShowedBeanSchema>

const ruleFields = Object.fromEntries(
  RULE_KINDS.flatMap((kind) => [
    [`lastSuccess${kind}RuleUrl`, optional(string)],
    [`lastSuccess${kind}RulePath`, optional(string)],
  ]),
) as Record<`lastSuccess${RuleKind}Rule${'Url' | 'Path'}`, ReturnType<typeof optional<string>>>

/** The app's own state. */
export const AppInfoBeanSchema = storedObject({
  channelCode: optional(string),
  machineCode: optional(string),
  lastSuccessServerConfigUrl: optional(string),
  ...ruleFields,
  route: withDefault(oneOf(Route), Route.OUT),
  enhancedMode: withDefault(oneOf(EnhancedMode), EnhancedMode.FAKE_IP),
  vpnMode: optional(oneOf(ClashMode)),
  vpnServer: optional(VpnServerSchema),
  lastShowStatementTime: withDefault(number, 0),
  lastNoticeShowed: optional(NoticeShowedBeanSchema),
})
export type AppInfoBean = Infer<typeof AppInfoBeanSchema>
export const AppInfoBean = record('AppInfoBean', AppInfoBeanSchema)

export const AccountInfoBeanSchema = object({
  node_class: number,
  node_group: number,
  expire_time_v2: number,
  u: number,
  d: number,
  transfer_enable: number,
  billing_type: withDefault(oneOf(BillingType), BillingType.TIME),
})
export type AccountInfoBean = Infer<typeof AccountInfoBeanSchema>
export const AccountInfoBean = record('AccountInfoBean', AccountInfoBeanSchema)

export const UserSettingInfoBeanSchema = storedObject({
  lastShowBuyVipActivityTime: withDefault(number, 0),
  isInviteActivityRuleShowed: withDefault(boolean, false),
})
export type UserSettingInfoBean = Infer<typeof UserSettingInfoBeanSchema>
export const UserSettingInfoBean = record('UserSettingInfoBean', UserSettingInfoBeanSchema)

export const AppSettingInfoBeanSchema = storedObject({
  enableTun: withDefault(boolean, false),
  isGrantedTunPermission: withDefault(boolean, () => stateEnv().isWindows()),
})
export type AppSettingInfoBean = Infer<typeof AppSettingInfoBeanSchema>
export const AppSettingInfoBean = record('AppSettingInfoBean', AppSettingInfoBeanSchema)

/** The user entry of older versions, split into the token and user entries on first start. */
export const SelfInfoBean = record('SelfInfoBean', object({ token: optional(string), info: optional(InfoBeanSchema) }))
