import { ApiError } from '@/errors/ApiError'
import { ApiErrorCode } from '@/errors/ApiErrorCode'
import type { ApiResponse } from './ApiRequest'
import { isPlainObject, type RecordType } from '@/lib/schema'
import { TokenBean } from '@/records/user'

/** The reply envelope every endpoint answers with. */
export interface ApiEnvelope {
  ret: number
  msg?: string
  data?: unknown
}

/** Handles codes that concern every caller; may answer another error to fail the request with. */
export type GlobalFailureHandler = (envelope: ApiEnvelope) => ApiError | undefined

/** The envelope of a response, or the error it makes. */
export function readEnvelope(response: ApiResponse): ApiEnvelope {
  if (!response.ok) throw new ApiError(ApiErrorCode.FAILED, undefined, response)
  const body = response.data
  if (!isPlainObject(body)) throw new ApiError(ApiErrorCode.RESPONSE_ERROR, undefined, body)
  const { ret, msg } = body
  if (typeof ret !== 'number' || (msg !== undefined && msg !== null && typeof msg !== 'string')) {
    throw new ApiError(ApiErrorCode.RESPONSE_ERROR, undefined, body)
  }
  return { ret, ...(typeof msg === 'string' ? { msg } : {}), ...('data' in body ? { data: body.data } : {}) }
}

function failureOf(envelope: ApiEnvelope, handleGlobal: GlobalFailureHandler): ApiError {
  const replaced = handleGlobal(envelope)
  if (replaced) return replaced
  const data = envelope.ret === ApiErrorCode.NOT_REGISTER ? TokenBean.jsonParse(envelope.data) : undefined
  return new ApiError(envelope.ret, envelope.msg, data)
}

/** `data` of a successful reply read as the record; a failed check is a RESPONSE_ERROR with the raw data. */
export function convertReply<T>(response: ApiResponse, type: RecordType<T>, handleGlobal: GlobalFailureHandler): T {
  const envelope = readEnvelope(response)
  if (envelope.ret !== ApiErrorCode.SUCCESS) throw failureOf(envelope, handleGlobal)
  const record = type.jsonParse(envelope.data)
  if (record === undefined) throw new ApiError(ApiErrorCode.RESPONSE_ERROR, undefined, envelope.data)
  return record
}

/** Success or failure only; `data` is not read. */
export function convertVoid(response: ApiResponse, handleGlobal: GlobalFailureHandler): void {
  const envelope = readEnvelope(response)
  if (envelope.ret !== ApiErrorCode.SUCCESS) throw failureOf(envelope, handleGlobal)
}
