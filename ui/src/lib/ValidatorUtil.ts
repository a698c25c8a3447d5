export interface JsonValidator {
  jsonValidate(): boolean
}

export const ValidatorUtil = {
  isValidEnum(value: unknown, values: Record<string, unknown>): boolean {
    return Object.values(values).includes(value)
  },
  isValidArrayNumber(value: unknown): value is number[] {
    return Array.isArray(value) && value.every((v) => typeof v === 'number')
  },
  isValidArrayString(value: unknown): value is string[] {
    return Array.isArray(value) && value.every((v) => typeof v === 'string')
  },
  isValidArrayBoolean(value: unknown): value is boolean[] {
    return Array.isArray(value) && value.every((v) => typeof v === 'boolean')
  },
  isValidArrayJsonValidator(value: unknown): boolean {
    return (
      Array.isArray(value) &&
      value.every((v) => v !== null && typeof v === 'object' && (v as JsonValidator).jsonValidate())
    )
  },
  isValidArrayEnum(value: unknown, values: Record<string, unknown>): boolean {
    return Array.isArray(value) && value.every((v) => ValidatorUtil.isValidEnum(v, values))
  },
  /** A flat record of texts, numbers or booleans. */
  isValidKVPrimary(value: unknown): value is Record<string, string | number | boolean> {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return false
    return Object.values(value).every((v) => ['string', 'number', 'boolean'].includes(typeof v))
  },
}
