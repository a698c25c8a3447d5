let designWidth = 375

export const DisplayUtil = {
  setDesignWidth(width: number): void {
    designWidth = width
  },
  /** n design pixels as a length that follows the window width. */
  px2vw(n: number): string {
    return `${(n * 100) / designWidth}vw`
  },
}
