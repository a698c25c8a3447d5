import { computed, reactive, type ComputedRef } from 'vue'
import type { Observable, Subscription } from 'rxjs'
import type { ShopPlanBean } from '../beans'
import { payAmounts, type PayAmounts } from './payAmounts'

export interface PaySheetDeps {
  verifyCoupon(productId: number, code: string): Observable<{ discount: number }>
  toastError(error: unknown): void
  /** "common_pay": submits the order with this coupon (empty when none). */
  pay(coupon: string): void
}

/**
 * The pay sheet's state: the plan, the coupon field and its verified discount, the balance, and
 * the amounts that follow. The coupon sent with the order is the verified, trimmed code; an edit
 * of the field after the check drops that check. A payment never leaves a typed code behind: a
 * code that was not checked yet is checked first, so the discount is on the sheet before the order
 * goes out. A payment asked while a check runs waits for its answer: it goes on with the coupon
 * when the code is accepted, and stops when it is refused (the user sees why, and may clear the
 * field to pay without it).
 */
export class PaySheet {
  /** `checking`: a coupon check runs; `payAfterCheck`: a payment waits for its answer. */
  readonly state: {
    code: string
    discount: number
    verifiedCode: string | undefined
    checking: boolean
    payAfterCheck: boolean
  }
  readonly amounts: ComputedRef<PayAmounts>
  private check: Subscription | undefined

  constructor(
    readonly plan: ShopPlanBean,
    readonly balance: number,
    readonly showCoupon: boolean,
    private readonly deps: PaySheetDeps,
  ) {
    this.state = reactive({ code: '', discount: 0, verifiedCode: undefined, checking: false, payAfterCheck: false })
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
    this.runCheck(false)
  }

  pay(): void {
    if (this.state.checking) {
      this.state.payAfterCheck = true
      return
    }
    if (this.state.verifiedCode !== undefined) return this.deps.pay(this.state.verifiedCode)
    if (this.state.code.trim() === '') return this.deps.pay('')
    this.runCheck(true)
  }

  /** The sheet has closed: a running check no longer matters. */
  dispose(): void {
    this.cancelCheck()
  }

  private runCheck(thenPay: boolean): void {
    this.cancelCheck()
    const code = this.state.code.trim()
    this.state.discount = 0
    this.state.verifiedCode = undefined
    if (code === '') return
    this.state.checking = true
    this.state.payAfterCheck = thenPay
    this.check = this.deps.verifyCoupon(this.plan.product_id, code).subscribe({
      next: ({ discount }) => {
        const thenPay = this.state.payAfterCheck
        this.settleCheck()
        this.state.discount = discount
        this.state.verifiedCode = code
        if (thenPay) this.deps.pay(code)
      },
      error: (error: unknown) => {
        this.settleCheck()
        this.deps.toastError(error)
      },
    })
  }

  private settleCheck(): void {
    this.state.checking = false
    this.state.payAfterCheck = false
  }

  private cancelCheck(): void {
    this.check?.unsubscribe()
    this.check = undefined
    this.settleCheck()
  }
}
