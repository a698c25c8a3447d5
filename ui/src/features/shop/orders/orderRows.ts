import { formatLocalDateTime } from '@/lib/DateFormat'
import { FormatUtil } from '@/core/util/FormatUtil'
import { I18nString, type I18nKey } from '@/i18n'
import { InvoiceStatus, OrderStatus } from '@/records/enums'
import type { CardExchangeLogBean, OrderBean } from '../beans'

/** A status text and its colour class. */
export interface StatusText {
  key: I18nKey
  tone: 'unpaid' | 'paid' | 'carried' | 'canceled'
}

/** An order's status by its invoice; nothing (and a log line) for a state this page does not know. */
export function orderStatus(order: OrderBean, logError: (text: string) => void): StatusText | undefined {
  switch (order.invoice_status) {
    case InvoiceStatus.UNPAID:
      return { key: 'order_status_unpaid', tone: 'unpaid' }
    case InvoiceStatus.PAID_GATEWAY:
    case InvoiceStatus.PAID_BALANCE:
    case InvoiceStatus.PAID_ADMIN:
      return order.status === OrderStatus.CARRIED
        ? { key: 'order_status_carried', tone: 'carried' }
        : { key: 'order_status_paid', tone: 'paid' }
    case InvoiceStatus.CANCELLED:
      return { key: 'order_status_canceled', tone: 'canceled' }
    default:
      logError('Wrong order invoice status: ' + String(order.invoice_status))
      return undefined
  }
}

export function cardLogStatus(log: CardExchangeLogBean): StatusText {
  return log.status === OrderStatus.CARRIED
    ? { key: 'order_status_carried', tone: 'carried' }
    : { key: 'order_card_key_status_exchanged', tone: 'paid' }
}

/** One line of a detail dialog; `copy` puts the value on the clipboard. */
export interface DetailLine {
  label: string
  value: string
  copy?: boolean
}

/** What a detail dialog shows: the plan, its status and price, then the lines. */
export interface Detail {
  planName: string
  status: StatusText | undefined
  planPrice: string
  lines: DetailLine[]
}

export const formatTime = (ms: number) => formatLocalDateTime(ms, true)
const money = FormatUtil.formatMoneyText

/** The order dialog: what the coupon and the balance paid only when they paid something. */
export function orderDetail(order: OrderBean, status: StatusText | undefined): Detail {
  const lines: DetailLine[] = []
  if (order.coupon_pay_price > 0) {
    lines.push({ label: I18nString('order_dialog_discount_pay_price'), value: '-' + money(order.coupon_pay_price) })
  }
  if (order.balance_pay_price > 0) {
    lines.push({ label: I18nString('order_dialog_balance_pay_price'), value: '-' + money(order.balance_pay_price) })
  }
  lines.push(
    { label: I18nString('order_dialog_pay_price'), value: money(order.price) },
    { label: I18nString('order_dialog_trade_no'), value: order.trade_no, copy: true },
    { label: I18nString('order_dialog_create_time'), value: formatTime(order.create_time) },
    {
      label: I18nString('order_dialog_pay_time'),
      value: order.invoice_pay_time === undefined ? '' : formatTime(order.invoice_pay_time),
    },
  )
  return { planName: order.plan.name, status, planPrice: money(order.plan.price), lines }
}

export function cardLogDetail(log: CardExchangeLogBean): Detail {
  return {
    planName: log.plan.name,
    status: cardLogStatus(log),
    planPrice: money(log.plan.price),
    lines: [
      { label: I18nString('order_dialog_trade_no'), value: log.trade_no, copy: true },
      { label: I18nString('order_dialog_create_time'), value: formatTime(log.create_time) },
    ],
  }
}
