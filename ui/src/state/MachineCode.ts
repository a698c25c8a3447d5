// 64 characters, so a random byte masked to 6 bits picks one without bias.
export const MACHINE_CODE_ALPHABET = 'useandom-26T198340PX75pxJACKVERYMINDBUSHWOLF_GQZbfghjklqvwyzrict'
export const MACHINE_CODE_LENGTH = 21

/** A new machine code from the given random bytes (at least 21). */
export function createMachineCode(random: Uint8Array): string {
  if (random.length < MACHINE_CODE_LENGTH) throw new Error('21 random bytes are needed')
  let code = ''
  for (let i = 0; i < MACHINE_CODE_LENGTH; i++) code += MACHINE_CODE_ALPHABET[random[i]! & 63]
  return code
}
