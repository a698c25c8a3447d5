// The Mine tab offers the card exchange of the shop: the shop gives the way to open its dialog.
let openExchange: (() => void) | undefined

export function provideCardExchangeDialog(open: (() => void) | undefined): void {
  openExchange = open
}

export function cardExchangeDialog(): (() => void) | undefined {
  return openExchange
}
