import type { JsonValidator } from './ValidatorUtil'

/** A record read from JSON: copies (and reads nested records of) the fields, then checks kinds. */
export interface JsonRecord extends JsonValidator {
  jsonParse(json: unknown): this
}

export type RecordType<T extends JsonRecord> = new () => T

export const JsonParseUtil = {
  /** The record, or nothing when the JSON is not an object or fails the record's checks. */
  parseObject<T extends JsonRecord>(type: RecordType<T>, json: unknown): T | undefined {
    if (json === null || typeof json !== 'object' || Array.isArray(json)) return undefined
    const record = new type().jsonParse(json)
    return record.jsonValidate() ? record : undefined
  },

  parseObjectArray<T extends JsonRecord>(type: RecordType<T>, json: unknown): T[] | undefined {
    if (!Array.isArray(json)) return undefined
    const records: T[] = []
    for (const item of json) {
      const record = JsonParseUtil.parseObject(type, item)
      if (!record) return undefined
      records.push(record)
    }
    return records
  },
}
