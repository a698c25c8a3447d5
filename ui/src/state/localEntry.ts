import { maskValue } from '@/lib/MaskUtil'
import type { RecordType } from '@/lib/schema'
import { stateEnv } from './environment'

/**
 * Reads a JSON entry as a record. A damaged entry (not JSON, or failing the
 * record's checks) is logged and removed, and reads as nothing.
 */
export function readEntry<T>(key: string, type: RecordType<T>): T | undefined {
  const { kv, logger } = stateEnv()
  const text = kv.getItem(key)
  if (text === undefined) return undefined
  let json: unknown
  try {
    json = JSON.parse(text)
  } catch (error) {
    logger.e(`Parse ${type.name} failed`, error)
    return dropEntry(key, text)
  }
  const value = type.jsonParse(json, (field) => logger.w(`Local kv part invalid, dropped: ${key}.${field}`))
  if (value === undefined) return dropEntry(key, JSON.stringify(maskValue(json)))
  return value
}

function dropEntry(key: string, shown: string): undefined {
  const { kv, logger } = stateEnv()
  logger.w(`Local kv invalid, k: ${key}, v: ${shown}`)
  kv.removeItem(key)
  return undefined
}

/** Writes the record, or removes the entry for nothing. */
export function writeEntry(key: string, value: unknown): void {
  const { kv } = stateEnv()
  if (value === undefined || value === null) kv.removeItem(key)
  else kv.setItem(key, JSON.stringify(value))
}
