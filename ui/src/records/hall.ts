import { JumpType, NodeStatus } from './enums'
import {
  anyValue,
  array,
  boolean,
  number,
  object,
  oneOf,
  optional,
  record,
  string,
  textMap,
  type Infer,
  type Schema,
} from '@/lib/schema'

export const ServerLabelBeanSchema = object({ id: number, code: string, name: string, icon: optional(string) })
export const ServerFilterBeanSchema = object({ id: number, name: string })

export const ServerNodeBeanSchema = object({
  id: number,
  icon: optional(string),
  node_status: oneOf(NodeStatus),
  delay: array(number),
  name: string,
  nation: optional(string),
  labels: optional(array(number)),
  filters: optional(array(number)),
  type: string,
  server: string,
  port: number,
  cipher: optional(string),
  username: optional(string),
  password: optional(string),
  psk: optional(string),
  uuid: optional(string),
  alterId: optional(number),
  udp: optional(boolean),
  'interface-name': optional(string),
  'routing-mark': optional(number),
  tls: optional(boolean),
  version: optional(number),
  'skip-cert-verify': optional(boolean),
  servername: optional(string),
  network: optional(string),
  sni: optional(string),
  alpn: optional(array(string)),
  obfs: optional(string),
  protocol: optional(string),
  'obfs-param': optional(string),
  'protocol-param': optional(string),
  plugin: optional(string),
  'plugin-opts': optional(
    object({
      mode: string,
      host: optional(string),
      tls: optional(boolean),
      'skip-cert-verify': optional(boolean),
      path: optional(string),
      mux: optional(boolean),
      headers: optional(textMap),
    }),
  ),
  'h2-opts': optional(object({ host: array(string), path: string })),
  'http-opts': optional(
    object({ method: optional(string), path: optional(array(string)), headers: optional(textMap) }),
  ),
  'ws-opts': optional(
    object({
      path: string,
      headers: textMap,
      'max-early-data': optional(number),
      'early-data-header-name': optional(string),
    }),
  ),
  'grpc-opts': optional(object({ 'grpc-service-name': string })),
  'obfs-opts': optional(object({ mode: string, host: string })),
})
export type ServerNodeBean = Infer<typeof ServerNodeBeanSchema>

const noneLabel: Schema<Infer<typeof ServerLabelBeanSchema>[]> = {
  ...array(ServerLabelBeanSchema),
  // The service must not send the page's own "none" label.
  check: (v): v is Infer<typeof ServerLabelBeanSchema>[] =>
    array(ServerLabelBeanSchema).check(v) && v.every((label) => label.code !== 'none'),
}

export const ServersBeanSchema = object({
  test_url: string,
  nodes: array(ServerNodeBeanSchema),
  labels: noneLabel,
  filters: array(ServerFilterBeanSchema),
})
export type ServersBean = Infer<typeof ServersBeanSchema>
export const ServersBean = record('ServersBean', ServersBeanSchema)
/** The list as the service sends it: its nodes are checked one by one afterwards, so one bad node spoils nothing. */
export const ServersReplyBean = record('ServersBean', object({ ...ServersBeanSchema.shape, nodes: array(anyValue) }))

export const NoticeBeanSchema = object({ title: string, content: string, notify_time: number, popup: boolean })
export type NoticeBean = Infer<typeof NoticeBeanSchema>
export const NoticeBean = record('NoticeBean', NoticeBeanSchema)
export const NoticesBean = record('NoticesBean', object({ notices: array(NoticeBeanSchema) }))

export const BannerBeanSchema = object({
  cover: string,
  app: optional(object({ jump_path: string })),
  browser: optional(object({ jump_type: oneOf(JumpType), jump_path: string, need_login: boolean })),
})
export type BannerBean = Infer<typeof BannerBeanSchema>
export const BannersBean = record('BannersBean', object({ banners: array(BannerBeanSchema) }))

export const ActivityBean = record(
  'ActivityBean',
  object({ status: boolean, content: optional(array(object({ target: number, desc: string }))) }),
)
export const LotteryDescBean = record('LotteryDescBean', object({ status: boolean, desc: optional(string) }))
export const LotteryResultBean = record('LotteryResultBean', object({ desc: string }))
