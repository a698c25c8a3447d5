// A refusal of the service: answered as the envelope {ret, msg, data?}.
export class ServiceError extends Error {
  constructor(ret, msg, data) {
    super(msg);
    this.ret = ret;
    this.data = data;
  }
}

export const RET = {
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
};

export const fail = (msg, data) => new ServiceError(RET.FAILED, msg, data);
