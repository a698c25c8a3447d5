import { computed, reactive, type ComputedRef } from 'vue'
import type { Observable, Subscription } from 'rxjs'
import type { ShopPlanBean } from '../beans'
import { payAmounts, type PayAmounts } from './payAmounts'

export interface PaySheetDeps {
  verifyCoupon(productId: number, code: string): Observable<{ discount: number }>
  toastError(error: unknown): void
  /** "common_pay": submits the order with the verified coupon (empty when none). */
  pay(coupon: string): void
}

/**
 * The pay sheet's state: the plan, the coupon field and its verified discount, the balance, and
 * the amounts that follow. The coupon sent with the order is the verified, trimmed code; an edit
 * of the field after the check drops that check. A payment asked while the check runs waits for
 * its answer: with the coupon when it is accepted, none when it is refused (the user sees why).
 */
export class PaySheet {
  readonly state: { code: string; discount: number; verifiedCode: string | undefined }
  readonly amounts: ComputedRef<PayAmounts>
  private check: Subscription | undefined
  private checking = false
  private payWhenChecked = false

  constructor(
    readonly plan: ShopPlanBean,
    readonly balance: number,
    readonly showCoupon: boolean,
    private readonly deps: PaySheetDeps,
  ) {
    this.state = reactive({ code: '', discount: 0, verifiedCode: undefined })
    this.amounts = computed(() => payAmounts(this.plan.price, this.state.discount, this.balance))
  }

  setCode(text: string): void {
    if (text === this.state.code) return
    this.state.code = text
    this.cancelCheck()
    this.state.discount = 0
    this.state.verifiedCode = undefined
  }

  verify(): void {
    this.cancelCheck()
    const code = this.state.code.trim()
    this.state.discount = 0
    this.state.verifiedCode = undefined
    if (code === '') return
    this.checking = true
    this.check = this.deps.verifyCoupon(this.plan.product_id, code).subscribe({
      next: ({ discount }) => {
        this.checking = false
        this.state.discount = discount
        this.state.verifiedCode = code
        if (this.payWhenChecked) this.pay()
      },
      error: (error: unknown) => {
        this.checking = false
        this.payWhenChecked = false
        this.deps.toastError(error)
      },
    })
  }

  pay(): void {
    this.payWhenChecked = this.checking
    if (!this.checking) this.deps.pay(this.state.verifiedCode ?? '')
  }

  /** The sheet has closed: a running check no longer matters. */
  dispose(): void {
    this.cancelCheck()
  }

  private cancelCheck(): void {
    this.check?.unsubscribe()
    this.check = undefined
    this.checking = false
    this.payWhenChecked = false
  }
}
