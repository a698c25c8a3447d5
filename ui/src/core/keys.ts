// Keys a web page would act on but this application must not: Backspace outside an editable field
// (it would navigate back) and Ctrl/Meta with the left and right arrows (history navigation).

const textInputTypes = new Set([
  'text',
  'password',
  'email',
  'number',
  'search',
  'tel',
  'url',
  'date',
  'datetime-local',
  'month',
  'time',
  'week',
])

export function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false
  if (target instanceof HTMLInputElement) {
    return textInputTypes.has(target.type.toLowerCase()) && !target.disabled && !target.readOnly
  }
  if (target instanceof HTMLTextAreaElement) return !target.disabled && !target.readOnly
  return target.isContentEditable
}

export function shouldSwallowKey(event: KeyboardEvent): boolean {
  if (event.key === 'Backspace') return !isEditable(event.target)
  return (event.ctrlKey || event.metaKey) && (event.key === 'ArrowLeft' || event.key === 'ArrowRight')
}

export function installKeyGuard(target: Window = window): void {
  target.addEventListener(
    'keydown',
    (event) => {
      if (shouldSwallowKey(event)) event.preventDefault()
    },
    true,
  )
}
