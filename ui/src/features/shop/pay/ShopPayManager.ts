import type { Observable } from 'rxjs'
import { instanceSlot } from '@/state/singleton'
import type { PayMethodBean, PayOrderBean, ShopPlanBean, SubmitOrderBean } from '../beans'
import { PaySheet } from './PaySheet'
import { payOutcome, type PayTexts, type QrPayment } from './payOutcome'

/** A sheet on show; `close` slides it away. */
export interface SheetHandle {
  close(): void
}

export interface ShopPayDeps {
  getBalance(): Observable<{ balance: number }>
  verifyCoupon(productId: number, code: string): Observable<{ discount: number }>
  submitOrder(productId: number, coupon: string): Observable<SubmitOrderBean>
  getPayTypesV2(amount: number): Observable<{ pay_methods: PayMethodBean[] }>
  payOrder(invoiceId: number, payChannel?: string, payType?: string): Observable<PayOrderBean>
  /** The stream with the loading overlay on for as long as it runs. */
  underLoading<T>(stream: Observable<T>): Observable<T>
  openPaySheet(sheet: PaySheet): SheetHandle
  /** The methods under the amount the order asks. */
  openMethodSheet(methods: PayMethodBean[], amount: number, choose: (method: PayMethodBean) => void): SheetHandle
  /** Opens a web address in the system browser (refuses anything else). */
  openBrowser(url: string): Promise<void>
  /** Asks whether the payment in the browser was made. */
  showFinishDialog(): void
  toPayQRCode(page: QrPayment): void
  toastInfo(text: string): void
  toastError(error: unknown): void
  texts: PayTexts & { paySuccess: string; payTypeEmpty: string }
}

const slot = instanceSlot<ShopPayManager>('ShopPayManager')

/** Buying a plan: the pay sheet, the order, the method, and the payment in whatever form it takes. */
export class ShopPayManager {
  static readonly create = (deps: ShopPayDeps) => slot.set(new ShopPayManager(deps))

  static readonly getInstance = slot.get

  constructor(private readonly deps: ShopPayDeps) {}

  /** Asks the balance, then shows the pay sheet; `onSubmitted` runs once an order is placed. */
  payGoods(plan: ShopPlanBean, showCoupon: boolean, onSubmitted: () => void): void {
    const d = this.deps
    d.underLoading(d.getBalance()).subscribe({
      next: ({ balance }) => this.openSheet(plan, balance, showCoupon, onSubmitted),
      error: (error: unknown) => d.toastError(error),
    })
  }

  private openSheet(plan: ShopPlanBean, balance: number, showCoupon: boolean, onSubmitted: () => void): void {
    const d = this.deps
    const sheet: PaySheet = new PaySheet(plan, balance, showCoupon, {
      verifyCoupon: d.verifyCoupon,
      toastError: d.toastError,
      pay: (coupon) => this.submit(plan, coupon, onSubmitted, () => handle.close()),
    })
    const handle = d.openPaySheet(sheet)
  }

  /** Errors keep the sheet, so the user can try again. */
  private submit(plan: ShopPlanBean, coupon: string, onSubmitted: () => void, closeSheet: () => void): void {
    const d = this.deps
    d.underLoading(d.submitOrder(plan.product_id, coupon)).subscribe({
      next: (order) => {
        onSubmitted()
        if (order.gateway_pay_price <= 0) {
          closeSheet()
          this.pay(order.invoice_id, undefined)
          return
        }
        d.underLoading(d.getPayTypesV2(order.gateway_pay_price)).subscribe({
          next: ({ pay_methods: methods }) => {
            if (methods.length === 0) return d.toastError(new Error(d.texts.payTypeEmpty))
            closeSheet()
            const methodSheet = d.openMethodSheet(methods, order.gateway_pay_price, (method) => {
              methodSheet.close()
              this.pay(order.invoice_id, method)
            })
          },
          error: (error: unknown) => d.toastError(error),
        })
      },
      error: (error: unknown) => d.toastError(error),
    })
  }

  private pay(invoiceId: number, method: PayMethodBean | undefined): void {
    const d = this.deps
    d.underLoading(d.payOrder(invoiceId, method?.pay_channel, method?.pay_type)).subscribe({
      next: (reply) => {
        const outcome = payOutcome(reply, method, d.texts)
        switch (outcome.kind) {
          case 'paid':
            return d.toastInfo(d.texts.paySuccess)
          case 'browser':
            return void d.openBrowser(outcome.url).then(
              () => d.showFinishDialog(),
              (error: unknown) => d.toastError(error),
            )
          case 'qr':
            return d.toPayQRCode(outcome.page)
          case 'error':
            return d.toastError(new Error(outcome.text))
        }
      },
      error: (error: unknown) => d.toastError(error),
    })
  }
}
