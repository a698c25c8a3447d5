import type { ClipboardModule } from '@/shell'

interface ClipboardCodes {
  inviteCode?: string
  channelCode?: string
}

async function readCodes(clipboard: ClipboardModule): Promise<Record<string, unknown> | undefined> {
  try {
    const text = await clipboard.readText()
    if (!text) return undefined
    const value: unknown = JSON.parse(text)
    return value !== null && typeof value === 'object' && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : undefined
  } catch {
    return undefined
  }
}

function field(codes: Record<string, unknown> | undefined, key: keyof ClipboardCodes): string | undefined {
  const value = codes?.[key]
  return typeof value === 'string' && value !== '' ? value : undefined
}

/** Invitation and channel codes the download page leaves on the clipboard as JSON. */
export class ClipboardUtil {
  constructor(private readonly clipboard: ClipboardModule) {}

  async readInviteCode(): Promise<string | undefined> {
    return field(await readCodes(this.clipboard), 'inviteCode')
  }

  async readChannelCode(): Promise<string | undefined> {
    return field(await readCodes(this.clipboard), 'channelCode')
  }

  async clearInviteCode(): Promise<void> {
    const codes = await readCodes(this.clipboard)
    if (!codes || !('inviteCode' in codes)) return
    const rest = { ...codes }
    delete rest.inviteCode
    await this.clipboard.writeText(JSON.stringify(rest))
  }

  writeText(text: string): Promise<void> {
    return this.clipboard.writeText(text)
  }
}
