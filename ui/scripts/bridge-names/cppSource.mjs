// A C++ file read just far enough to find names in it: its string literals,
// and a skeleton of its text in which comments and the insides of literals are
// blanked (same length, same lines), so braces and calls can be matched safely.
import { readFileSync } from 'node:fs'

/** Reads one file; `path` is how faults name it. */
export function readCppFile(absolutePath, path) {
  return parseCpp(readFileSync(absolutePath, 'utf8'), path)
}

export function parseCpp(text, path) {
  const skeleton = text.split('')
  const literals = []
  const blank = (from, to) => {
    for (let i = from; i < to; i++) if (skeleton[i] !== '\n') skeleton[i] = ' '
  }
  let i = 0
  while (i < text.length) {
    if (text.startsWith('//', i)) {
      const end = text.indexOf('\n', i)
      const stop = end < 0 ? text.length : end
      blank(i, stop)
      i = stop
    } else if (text.startsWith('/*', i)) {
      const end = text.indexOf('*/', i + 2)
      const stop = end < 0 ? text.length : end + 2
      blank(i, stop)
      i = stop
    } else if (text[i] === 'R' && text[i + 1] === '"' && !/\w/.test(text[i - 1] ?? '')) {
      const open = text.indexOf('(', i + 2)
      const delimiter = text.slice(i + 2, open)
      const close = text.indexOf(`)${delimiter}"`, open)
      const stop = close < 0 ? text.length : close + delimiter.length + 2
      literals.push({ value: text.slice(open + 1, close), start: i + 1, end: stop })
      blank(i + 2, stop - 1)
      i = stop
    } else if (text[i] === '"' || (text[i] === "'" && !/[0-9A-Fa-f]/.test(text[i - 1] ?? ''))) {
      // A quote after a hexadecimal digit is a digit separator (1'000), not a character literal.
      const quote = text[i]
      let j = i + 1
      let value = ''
      while (j < text.length && text[j] !== quote && text[j] !== '\n') {
        if (text[j] === '\\') {
          value += text[j + 1]
          j += 2
        } else value += text[j++]
      }
      if (quote === '"') literals.push({ value, start: i, end: j + 1 })
      blank(i + 1, j)
      i = j + 1
    } else i++
  }
  return { path, text, skeleton: skeleton.join(''), literals }
}

/** The line number (from 1) of an offset. */
export function lineAt(file, offset) {
  let line = 1
  for (let i = 0; i < offset && i < file.text.length; i++) if (file.text[i] === '\n') line++
  return line
}

export const where = (file, offset) => `${file.path}:${lineAt(file, offset)}`

/** The literal that starts at offset (the opening quote), if any. */
export function literalAt(file, offset) {
  return file.literals.find((literal) => literal.start === offset)
}

/** The offset just past the bracket that closes the one at `open` ("(", "{" or "["). */
export function matching(file, open) {
  const pairs = { '(': ')', '{': '}', '[': ']' }
  const opening = file.skeleton[open]
  const closing = pairs[opening]
  let depth = 0
  for (let i = open; i < file.skeleton.length; i++) {
    const c = file.skeleton[i]
    if (c === opening) depth++
    else if (c === closing && --depth === 0) return i + 1
  }
  return file.skeleton.length
}

/** Every match of pattern in the skeleton (comments and literal insides never match). */
export function* matchesIn(file, pattern, from = 0, to = file.skeleton.length) {
  const flags = pattern.flags.includes('g') ? pattern.flags : pattern.flags + 'g'
  const search = new RegExp(pattern.source, flags)
  search.lastIndex = from
  for (let found = search.exec(file.skeleton); found && found.index < to; found = search.exec(file.skeleton)) {
    yield found
  }
}

/** The literals between two offsets. */
export const literalsIn = (file, from, to) =>
  file.literals.filter((literal) => literal.start >= from && literal.end <= to)

/**
 * The body of the function (or lambda kept in a variable) called name: the
 * offsets of its braces, or nothing. A declaration without a body is skipped.
 */
export function functionBody(file, name) {
  for (const found of matchesIn(file, new RegExp(`\\b${name}\\s*(?:=\\s*\\[[^\\]]*\\]\\s*)?\\(`))) {
    const afterParameters = matching(file, found.index + found[0].length - 1)
    const head = /^[\s\w:&*<>,]*(?:->\s*[\w:<>,\s&*]+)?\{/.exec(file.skeleton.slice(afterParameters))
    if (!head) continue
    const open = afterParameters + head[0].length - 1
    return { from: open, to: matching(file, open) }
  }
  return undefined
}

/** The braces of the first block whose opening text (ending in "{") matches pattern. */
export function blockAfter(file, pattern) {
  const found = matchesIn(file, pattern).next().value
  if (!found) return undefined
  const open = found.index + found[0].length - 1
  return { from: open, to: matching(file, open) }
}

/** The braces of the outermost block around offset that is not a namespace's. */
export function enclosingFunctionBody(file, offset) {
  let depth = 0
  const opens = []
  for (let i = offset - 1; i >= 0; i--) {
    const c = file.skeleton[i]
    if (c === '}') depth++
    else if (c === '{') {
      if (depth > 0) depth--
      else opens.push(i)
    }
  }
  const outermost = opens.reverse().find((open) => !/\bnamespace\b[\s\w:]*$/.test(file.skeleton.slice(0, open)))
  return outermost === undefined ? undefined : { from: outermost, to: matching(file, outermost) }
}
