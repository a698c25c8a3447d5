import { afterEach, describe, expect, it } from 'vitest'
import { setStateEnvironment } from '@/state/environment'
import { createMachineCode, MACHINE_CODE_ALPHABET } from '@/state/MachineCode'

afterEach(() => setStateEnvironment(undefined))

describe('machine code', () => {
  it('picks each character by a random byte masked to 6 bits', () => {
    const bytes = Uint8Array.from({ length: 21 }, (_, i) => i * 13 + 64)
    const code = createMachineCode(bytes)
    expect(code).toHaveLength(21)
    expect([...code].every((c, i) => c === MACHINE_CODE_ALPHABET[(i * 13 + 64) & 63])).toBe(true)
    expect(createMachineCode(new Uint8Array(21).fill(255))).toBe('t'.repeat(21))
    expect(() => createMachineCode(new Uint8Array(20))).toThrow()
  })
})
