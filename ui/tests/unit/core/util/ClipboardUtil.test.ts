import { describe, expect, it } from 'vitest'
import { ClipboardUtil } from '@/core/util/ClipboardUtil'
import { createFakeShell } from '@/shell/fake'

describe('clipboard codes', () => {
  it.each([
    ['{"channelCode":"c1","inviteCode":"i1"}', 'c1', 'i1'],
    ['{"channelCode":""}', undefined, undefined],
    ['{"channelCode":5}', undefined, undefined],
    ['not json', undefined, undefined],
    ['[1]', undefined, undefined],
    [null, undefined, undefined],
  ])('clipboard %s gives channel %s and invitation %s', async (text, channel, invite) => {
    const { shell, fake } = createFakeShell()
    fake.clipboard = text
    const util = new ClipboardUtil(shell.clipboard)
    expect(await util.readChannelCode()).toBe(channel)
    expect(await util.readInviteCode()).toBe(invite)
  })

  it('clears the invitation code and keeps the rest', async () => {
    const { shell, fake } = createFakeShell()
    fake.clipboard = '{"channelCode":"c1","inviteCode":"i1"}'
    await new ClipboardUtil(shell.clipboard).clearInviteCode()
    expect(fake.clipboard).toBe('{"channelCode":"c1"}')
  })
})
