import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { LabelCode, labelIconOf } from '@/features/connection/servers/labelIcons'

describe('the label pictures', () => {
  it.each(LabelCode.filter((code) => code !== 'none'))('%s has a drawing of its own', (code) => {
    const url = labelIconOf(code)
    expect(url).toMatch(new RegExp(`/server_label_${code}\\.svg$`))
    const file = readFileSync(
      join(__dirname, '../../../../../src/assets/server_labels', `server_label_${code}.svg`),
      'utf8',
    )
    expect(file).toMatch(/^<svg [^>]*viewBox="0 0 48 48"/)
  })

  it.each(['none', 'no_such_label'])('%s has none', (code) => {
    expect(labelIconOf(code)).toBeUndefined()
  })
})
