/** Share of the code's width the logo covers: level H restores up to 30 % of the code. */
const LOGO_SHARE = 0.22

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image()
    image.onload = () => resolve(image)
    image.onerror = () => reject(new Error(`The picture ${url} did not load`))
    image.src = url
  })
}

/**
 * Draws the QR code of `text` (error correction level H, no margin) `size` pixels wide, with the
 * logo on a white ground over its centre. Both are on the one canvas, so a saved picture of it
 * carries the logo as well.
 */
export async function drawQrCode(
  canvas: HTMLCanvasElement,
  text: string,
  size: number,
  logoUrl?: string,
): Promise<void> {
  // The library is fetched with the first code drawn: the start of the page has no use for it.
  const { default: QRCode } = await import('qrcode')
  await QRCode.toCanvas(canvas, text, { errorCorrectionLevel: 'H', margin: 0, width: size })
  // The library fixes the shown size inline; the page's style decides it instead.
  canvas.style.removeProperty('width')
  canvas.style.removeProperty('height')
  if (!logoUrl) return
  const logo = await loadImage(logoUrl)
  const context = canvas.getContext('2d')
  if (!context) throw new Error('No 2d context for the QR code')
  const width = canvas.width
  const side = Math.round(width * LOGO_SHARE)
  const ground = Math.round(side * 1.18)
  const at = (length: number) => Math.round((width - length) / 2)
  context.fillStyle = '#ffffff'
  context.beginPath()
  context.roundRect(at(ground), at(ground), ground, ground, ground * 0.18)
  context.fill()
  context.drawImage(logo, at(side), at(side), side, side)
}
