import Big from 'big.js'

/** What the pay sheet shows; a line that is not shown is nothing. */
export interface PayAmounts {
  /** The coupon's part of the price, shown when a discount was verified. */
  discount: number | undefined
  /** The balance's part of what is left, shown when the balance pays some of it. */
  balance: number | undefined
  total: number
}

/**
 * The price after the verified discount, then after the balance, computed in decimal so that
 * prices such as 0.1 + 0.2 come out as 0.3.
 */
export function payAmounts(price: number, discount: number, balance: number): PayAmounts {
  const zero = new Big(0)
  let left = new Big(price)
  let discountLine: number | undefined
  let balanceLine: number | undefined
  if (discount > 0) {
    const off = new Big(discount)
    discountLine = (left.lt(off) ? left : off).toNumber()
    left = left.minus(off)
    if (left.lt(zero)) left = zero
  }
  if (balance > 0 && left.gt(zero)) {
    const paid = new Big(balance)
    balanceLine = (paid.lt(left) ? paid : left).toNumber()
    left = left.minus(paid)
    if (left.lt(zero)) left = zero
  }
  return { discount: discountLine, balance: balanceLine, total: left.toNumber() }
}
