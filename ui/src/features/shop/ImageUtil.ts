import { firstValueFrom } from 'rxjs'
import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import type { SaveOptions } from '@/core/dialog/SystemDialogService'
import { CentralHub } from '@/core/hub/CentralHub'
import { ContentType } from '@/state/database/DownloadDatabase'
import { sha256OfUrl } from '@/state/DownloadManager'
import { singleton } from '@/state/singleton'

export type ImageMime = 'image/png' | 'image/jpeg'

/** The picture kind a file name asks for: ".png", or ".jpg"/".jpeg" (case ignored). */
export function imageMimeOf(fileName: string): ImageMime | undefined {
  const name = fileName.toLowerCase()
  if (name.endsWith('.png')) return 'image/png'
  if (name.endsWith('.jpg') || name.endsWith('.jpeg')) return 'image/jpeg'
  return undefined
}

const extensionsOf = (mime: ImageMime | undefined) =>
  mime === 'image/png' ? ['png'] : mime === 'image/jpeg' ? ['jpg', 'jpeg'] : undefined

/** The save dialog's suggestion for a picture's address: its last path segment and its kind. */
export function downloadTarget(url: string): { name: string | undefined; extensions: string[] | undefined } {
  let path = ''
  try {
    path = new URL(url).pathname
  } catch {
    path = url.split(/[?#]/)[0]!
  }
  const name = readableName(path.replace(/\/+$/, '').split('/').pop() ?? '') || undefined
  return { name, extensions: extensionsOf(imageMimeOf(path)) }
}

/** A path segment as a file name: its escapes read, unless they are broken or would name a folder. */
function readableName(segment: string): string {
  try {
    const decoded = decodeURIComponent(segment)
    return decoded.includes('/') ? segment : decoded
  } catch {
    return segment
  }
}

export interface ImagePorts {
  save(options: SaveOptions): Promise<string | undefined>
  /** The element as a picture of that kind. */
  render(element: HTMLElement, mime: ImageMime): Promise<Uint8Array>
  /** The address's file, downloaded (checked against `sha256` when given); answers its bytes. */
  fetchImage(url: string, sha256: string | undefined): Promise<Uint8Array>
  writeFile(path: string, bytes: Uint8Array): Promise<void>
}

/** Saving pictures where the user chooses: a page element rendered, or a picture from an address. */
export class ImageSaver {
  constructor(private readonly ports: ImagePorts) {}

  async saveImage(element: HTMLElement, fileName: string): Promise<void> {
    const mime = imageMimeOf(fileName)
    if (!mime) throw new ApiError(ApiErrorCode.FAILED, `Not a picture name: ${fileName}`)
    const path = await this.ports.save({
      defaultPath: fileName,
      filters: [{ name: 'image', extensions: extensionsOf(mime)! }],
    })
    if (!path) throw ApiError.canceled()
    await this.ports.writeFile(path, await this.ports.render(element, mime))
  }

  async downloadImage(url: string): Promise<void> {
    const target = downloadTarget(url)
    const path = await this.ports.save({
      ...(target.name ? { defaultPath: target.name } : {}),
      ...(target.extensions ? { filters: [{ name: 'image', extensions: target.extensions }] } : {}),
    })
    if (!path) throw ApiError.canceled()
    await this.ports.writeFile(path, await this.ports.fetchImage(url, sha256OfUrl(url)))
  }
}

async function renderElement(element: HTMLElement, mime: ImageMime): Promise<Uint8Array> {
  // Fonts are the page's own; a white ground keeps a JPEG from turning transparent parts black.
  // The library is fetched with the first picture made: the start of the page has no use for it.
  const { toCanvas } = await import('html-to-image')
  const canvas = await toCanvas(element, { backgroundColor: '#ffffff', skipFonts: true, pixelRatio: 2 })
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, mime, 0.92))
  if (!blob) throw new ApiError(ApiErrorCode.FAILED, 'The picture could not be encoded')
  return new Uint8Array(await blob.arrayBuffer())
}

/** The page's picture saving over its services. */
const saver = singleton(() => {
  const hub = CentralHub
  return new ImageSaver({
    save: (options) => hub.systemDialogService.save(options),
    render: renderElement,
    // Downloads land in the application's own folder first: the native download writes nowhere else.
    fetchImage: async (url, sha256) => {
      const path = await firstValueFrom(hub.downloadService.download(url, sha256, ContentType.IMAGE, false))
      return hub.fsService.readBinaryFile(path)
    },
    writeFile: (path, bytes) => hub.fsService.writeBinaryFile(path, bytes),
  })
})

export const ImageUtil = {
  saveImage: (element: HTMLElement, fileName: string) => saver.get().saveImage(element, fileName),
  downloadImage: (url: string) => saver.get().downloadImage(url),
}
