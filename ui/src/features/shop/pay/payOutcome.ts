import type { PayMethodBean, PayOrderBean } from '../beans'
import { OpenPayType, type PayType } from '@/records/enums'

/** The QR page's parameters: the text to encode or the picture to show. */
export interface QrPayment {
  type: PayType
  title: string
  session?: string
  img?: string
}

/** What follows an answered payOrder. */
export type PayOutcome =
  | { kind: 'paid' }
  | { kind: 'browser'; url: string }
  | { kind: 'qr'; page: QrPayment }
  | { kind: 'error'; text: string }

export const NO_METHOD_TEXT = 'Unexpected error pay_method undefined'

export interface PayTexts {
  /** The QR page's title for an address to open on a phone. */
  phoneBrowser: string
  wrongOpenPayType: string
}

/** How the answer of payOrder is carried on, by its `open_pay_type`. */
export function payOutcome(reply: PayOrderBean, method: PayMethodBean | undefined, texts: PayTexts): PayOutcome {
  if (!reply.need_out_pay) return { kind: 'paid' }
  const session = reply.pay_session
  const qr = (page: (method: PayMethodBean) => QrPayment): PayOutcome =>
    method ? { kind: 'qr', page: page(method) } : { kind: 'error', text: NO_METHOD_TEXT }
  switch (reply.open_pay_type) {
    case OpenPayType.URL:
      if (reply.support_pc === true) return { kind: 'browser', url: session }
      // An address meant for a phone: shown as a QR code to scan.
      return qr((m) => ({ type: m.pay_type, title: texts.phoneBrowser, session }))
    case OpenPayType.QR_CODE:
      return qr((m) => ({ type: m.pay_type, title: m.pay_type_title, session }))
    case OpenPayType.QR_CODE_IMG:
      return qr((m) => ({ type: m.pay_type, title: m.pay_type_title, img: session }))
    default:
      return { kind: 'error', text: texts.wrongOpenPayType }
  }
}
