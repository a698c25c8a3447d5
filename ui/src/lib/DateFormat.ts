const two = (n: number) => String(n).padStart(2, '0')

/** An instant (ms since the epoch) in local time as "YYYY-MM-DD HH:mm", with ":ss" when asked. */
export function formatLocalDateTime(ms: number, withSeconds = false): string {
  const d = new Date(ms)
  const date = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`
  const time = `${two(d.getHours())}:${two(d.getMinutes())}` + (withSeconds ? `:${two(d.getSeconds())}` : '')
  return `${date} ${time}`
}
