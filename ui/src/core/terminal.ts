export const TerminalType = { UNKNOWN: 'unknown', WINDOWS: 'Windows', MAC: 'Mac', LINUX: 'Linux' } as const
export type TerminalType = (typeof TerminalType)[keyof typeof TerminalType]

export function terminalOfOs(osType: string | null | undefined): TerminalType {
  switch (osType) {
    case 'Linux':
      return TerminalType.LINUX
    case 'Darwin':
      return TerminalType.MAC
    case 'Windows_NT':
      return TerminalType.WINDOWS
    default:
      return TerminalType.UNKNOWN
  }
}

let current: TerminalType = TerminalType.UNKNOWN

export const Terminal = {
  get type(): TerminalType {
    return current
  },
  set(type: TerminalType): void {
    current = type
  },
}
