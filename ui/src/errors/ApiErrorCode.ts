/** Codes below 1 are made by the client; the others come from the service's `ret`. */
export const ApiErrorCode = {
  UNKNOWN: -100,
  BASE_URL_WRONG: -5,
  RULE_INVALID: -4,
  RESPONSE_ERROR: -3,
  NET_EXCEPTION: -2,
  CANCELED: -1,
  FAILED: 0,
  SUCCESS: 1,
  USER_FORBIDDEN: 99,
  TOKEN_EXPIRED: 100,
  NEED_UPGRADE: 101,
  PAY_CLOSE_SEND_CARD: 103,
  PAY_CHANNEL_EMPTY: 105,
  NOT_REGISTER: 107,
  LOTTERY_NOT_DURING: 108,
  LOTTERY_COMPLETED: 109,
} as const

export type ApiErrorCode = number
