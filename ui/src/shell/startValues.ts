// Values fixed for one load of the page, which the native side serves inside index.html as a JSON
// data block: what the start would otherwise ask for one round trip at a time (the program's and the
// machine's facts, the application folders, the installation files the start reads). A value that
// is absent or of the wrong kind is asked for as before.
import { isPlainObject, object, optional, string, textMap, type Infer } from '@/lib/schema'

/** The id of the data block in index.html. */
export const START_VALUES_ELEMENT = 'morvane-start-values'

const AppDirsSchema = object({
  cacheDir: string,
  tempDir: string,
  dataDir: string,
  assetsDir: string,
  downloadDir: string,
  installDir: string,
})

const KnownValues = {
  app: object({ name: string, version: string, bundleId: string }),
  os: object({ type: string, locale: optional(string) }),
  desktopDir: string,
  dirs: AppDirsSchema,
  /** Whole texts of files the start reads, by absolute path. */
  files: textMap,
}

type Known = { [K in keyof typeof KnownValues]?: Infer<(typeof KnownValues)[K]> }

/**
 * The values of this load. The known ones are checked here; any other key (state of the native side
 * that a load must learn before it shows anything) is kept as it came, for its reader to check.
 */
export type StartValues = Known & { readonly [key: string]: unknown }

/** Keeps the known values that pass their checks, and every other key as it is. */
export function checkStartValues(raw: unknown): StartValues {
  if (!isPlainObject(raw)) return {}
  const values: Record<string, unknown> = {}
  for (const [key, value] of Object.entries(raw)) {
    const schema = (KnownValues as Record<string, { check(v: unknown): boolean }>)[key]
    if (!schema || schema.check(value)) values[key] = value
  }
  return values as StartValues
}

/** The values in the page's data block; none when there is no block or it does not read. */
export function readStartValues(doc: Document | undefined = globalThis.document): StartValues {
  const text = doc?.getElementById(START_VALUES_ELEMENT)?.textContent
  if (!text) return {}
  try {
    return checkStartValues(JSON.parse(text))
  } catch {
    return {}
  }
}
